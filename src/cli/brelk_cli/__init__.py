"""The brelk command: check T3D files, convert them to JSON, show their outline."""
