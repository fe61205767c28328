"""Geometry out of a map: its brushes as OBJ, and a plan seen from above as SVG."""
