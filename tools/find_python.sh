# Sourced by the tool scripts: find_python VERSION prints the path of a
# CPython interpreter of that minor version (e.g. 3.12), looking on PATH
# first and then among pyenv's installed versions.
find_python() {
    local version=$1 candidate
    if candidate=$(command -v "python$version") && "$candidate" -c '' 2>/dev/null; then
        echo "$candidate"
        return 0
    fi
    if command -v pyenv >/dev/null 2>&1; then
        local installed
        installed=$(pyenv versions --bare 2>/dev/null | grep -E "^${version//./\\.}\.[0-9]+$" | sort -V | tail -n 1)
        if [ -n "$installed" ] && [ -x "$(pyenv root)/versions/$installed/bin/python$version" ]; then
            echo "$(pyenv root)/versions/$installed/bin/python$version"
            return 0
        fi
    fi
    echo "no Python $version found (install it, or put python$version on PATH)" >&2
    return 1
}
