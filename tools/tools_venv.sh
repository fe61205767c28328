# Sourced by the build and fuzz scripts: tools_venv PACKAGE... makes sure the
# virtual environment build/venv-tools (CPython 3.12) holds the PyPI packages
# named, and puts its bin directory first on PATH.
source "$(dirname "${BASH_SOURCE[0]}")/find_python.sh"

tools_venv() {
    local venv=build/venv-tools
    if [ ! -x "$venv/bin/python" ]; then
        local python
        python=$(find_python 3.12) || exit
        "$python" -m venv "$venv"
    fi
    "$venv/bin/python" -m pip install --quiet --disable-pip-version-check "$@"
    PATH="$PWD/$venv/bin:$PATH"
}
