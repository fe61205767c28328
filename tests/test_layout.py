"""The folders show the layers: the core knows nothing of Python, and no two
folders include each other."""

import re
from pathlib import Path

import pytest

SOURCES = Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def includes(root):
    """(folder of the file, what it includes, quoted or not) for every C++ file under root."""
    for path in sorted(root.rglob("*")):
        if path.suffix in {".cpp", ".hpp", ".inc"}:
            folder = path.parent.relative_to(root).as_posix()
            for quote, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                yield folder, target, quote == '"'


def layering_faults(root):
    faults = []
    edges = {}
    for folder, target, quoted in includes(root):
        if folder.split("/")[0] == "core" and (
            target == "Python.h" or (quoted and target.startswith("binding/"))
        ):
            faults.append(f"{folder} includes {target}")
        if quoted and "/" in target:
            target_folder = target.rsplit("/", 1)[0]
            if target_folder != folder:
                edges.setdefault(folder, set()).add(target_folder)

    # Any cycle between folders, however long, is a fault.
    done, path = set(), []

    def visit(folder):
        if folder in path:
            cycle = path[path.index(folder):] + [folder]
            faults.append("folders include each other: " + " -> ".join(cycle))
            return
        if folder in done:
            return
        path.append(folder)
        for target_folder in sorted(edges.get(folder, ())):
            visit(target_folder)
        path.pop()
        done.add(folder)

    for folder in sorted(edges):
        visit(folder)
    return faults


def test_the_sources_keep_their_layers():
    assert (SOURCES / "core").is_dir() and (SOURCES / "binding").is_dir()
    assert layering_faults(SOURCES) == []


@pytest.mark.parametrize(
    "files, fault",
    [
        ({"core/text/a.hpp": "#include <Python.h>\n"}, "core/text includes Python.h"),
        ({"core/a.hpp": '#include "binding/py_ref.hpp"\n'}, "core includes binding/py_ref.hpp"),
        (
            {"core/x/a.hpp": '#include "core/y/b.hpp"\n', "core/y/b.hpp": '#include "core/x/a.hpp"\n'},
            "folders include each other: core/x -> core/y -> core/x",
        ),
        (
            {
                "core/x/a.hpp": '#include "core/y/b.hpp"\n',
                "core/y/b.hpp": '#  include "core/z/c.hpp"\n',
                "core/z/c.hpp": '#include "core/x/a.hpp"\n',
            },
            "folders include each other: core/x -> core/y -> core/z -> core/x",
        ),
    ],
)
def test_layering_faults_are_found(tmp_path, files, fault):
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    assert fault in layering_faults(tmp_path)
