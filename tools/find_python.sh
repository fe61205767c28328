# Sourced by the tool scripts: find_python VERSION prints the path of a
# CPython interpreter of that minor version (e.g. 3.12), looking on PATH
# first and then among pyenv's installed versions. When there is none, it
# says which one is missing and how to get it, and fails: callers assign
# its output (python=$(find_python 3.12)), so that the script stops there.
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
    cat >&2 <<EOF
$0: this needs CPython $version: there is no python$version on PATH, and pyenv has no $version.x.
Install it with pyenv (pyenv install $version), or from your system's packages
(on Debian or Ubuntu: apt-get install python$version, in the releases that have it),
or from https://www.python.org/downloads/, then run this again.
EOF
    return 1
}
