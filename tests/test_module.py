"""The module object and how read_t3d takes its argument."""

import ctypes
import importlib.util
import inspect
import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

import pytest

import brelk

TEXT = "Begin A\n  X=1\nEnd A"


def test_public_names():
    assert type(brelk.__all__) is list
    assert brelk.__all__ == ["T3dObject", "T3dReference", "read_t3d"]
    assert all(hasattr(brelk, name) for name in brelk.__all__)
    assert isinstance(brelk.T3dObject, type)
    assert isinstance(brelk.T3dReference, type)


def test_module_documentation_is_empty():
    assert brelk.__doc__ == ""


def test_read_t3d_function():
    function = brelk.read_t3d
    assert function.__name__ == "read_t3d"
    assert function.__module__ == "brelk"
    assert function.__self__ is brelk
    assert function.__text_signature__ == "(contents)"
    assert function.__doc__ is None
    assert str(inspect.signature(function)) == "(contents)"


class Holder:
    class Nested:
        pass


ARGUMENT_ERRORS = [
    ((), {}, "read_t3d() missing 1 required positional argument: 'contents'"),
    # A contract: "1 positional arguments", plural, is the wording these messages keep.
    ((TEXT, TEXT), {}, "read_t3d() takes 1 positional arguments but 2 were given"),
    ((1, 2, 3), {}, "read_t3d() takes 1 positional arguments but 3 were given"),
    ((TEXT, TEXT), {"text": 1}, "read_t3d() takes 1 positional arguments but 2 were given"),
    ((), {"text": TEXT}, "read_t3d() got an unexpected keyword argument 'text'"),
    ((), {"Contents": TEXT}, "read_t3d() got an unexpected keyword argument 'Contents'"),
    ((TEXT,), {"contents": TEXT}, "read_t3d() got multiple values for argument 'contents'"),
    # Keyword names are checked in the order in which they are given.
    ((), {"contents": TEXT, "text": 1}, "read_t3d() got an unexpected keyword argument 'text'"),
    ((TEXT,), {"text": 1, "contents": TEXT}, "read_t3d() got an unexpected keyword argument 'text'"),
    ((TEXT,), {"contents": TEXT, "text": 1}, "read_t3d() got multiple values for argument 'contents'"),
    # The argument must be a str; the message names the type's qualified name.
    ((b"Begin A\nEnd A",), {}, "argument 'contents': 'bytes' object cannot be converted to 'str'"),
    ((), {"contents": b"Begin A\nEnd A"}, "argument 'contents': 'bytes' object cannot be converted to 'str'"),
    ((bytearray(b"x"),), {}, "argument 'contents': 'bytearray' object cannot be converted to 'str'"),
    ((None,), {}, "argument 'contents': 'NoneType' object cannot be converted to 'str'"),
    ((5,), {}, "argument 'contents': 'int' object cannot be converted to 'str'"),
    ((["Begin A\nEnd A"],), {}, "argument 'contents': 'list' object cannot be converted to 'str'"),
    ((Holder.Nested(),), {}, "argument 'contents': 'Holder.Nested' object cannot be converted to 'str'"),
]


@pytest.mark.parametrize("args, kwargs, message", ARGUMENT_ERRORS)
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        brelk.read_t3d(*args, **kwargs)
    assert type(caught.value) is TypeError
    assert caught.value.args == (message,)


def summary(objects):
    return [(obj.type_, obj.properties) for obj in objects]


def test_keyword_and_positional_agree():
    assert summary(brelk.read_t3d(contents=TEXT)) == summary(brelk.read_t3d(TEXT)) == [("A", {"X": 1})]


def test_str_subclass_is_accepted():
    class Text(str):
        pass

    assert summary(brelk.read_t3d(Text(TEXT))) == [("A", {"X": 1})]


def test_text_is_read_by_length_not_up_to_nul():
    assert brelk.read_t3d('Begin A\n  X="a\x00b"\nEnd A')[0]["X"] == "a\x00b"
    with pytest.raises(SyntaxError):
        brelk.read_t3d("Begin A\nEnd A\x00")


def test_lone_surrogate_cannot_be_encoded():
    with pytest.raises(UnicodeEncodeError):
        brelk.read_t3d('Begin A\n  X="\ud800"\nEnd A')


def test_every_call_returns_new_objects():
    first, second = brelk.read_t3d(TEXT), brelk.read_t3d(TEXT)
    assert type(first) is list and type(second) is list
    assert first is not second
    assert first[0] is not second[0]
    assert summary(first) == summary(second)


def reinit_through_module_from_spec():
    module = importlib.util.module_from_spec(brelk.__spec__)
    brelk.__spec__.loader.exec_module(module)
    return module


def reinit_through_create_dynamic():
    import _imp

    return _imp.create_dynamic(brelk.__spec__)


def reinit_through_init_function():
    init = ctypes.PyDLL(brelk.__file__).PyInit_brelk
    init.restype = ctypes.py_object
    return init()


@pytest.mark.parametrize(
    "reinit",
    [reinit_through_module_from_spec, reinit_through_create_dynamic, reinit_through_init_function],
)
def test_second_initialisation_returns_the_same_module(reinit):
    assert reinit() is brelk
    assert brelk.__all__ == ["T3dObject", "T3dReference", "read_t3d"]
    assert summary(brelk.read_t3d(TEXT)) == [("A", {"X": 1})]


SUBINTERPRETER_SCRIPT = textwrap.dedent(
    """
    import sys
    try:
        import _interpreters as interpreters
        create = lambda: interpreters.create("legacy")
    except ImportError:
        import _xxsubinterpreters as interpreters
        create = lambda: interpreters.create(isolated=False)

    import brelk

    # The legacy settings let the import reach the module's own check instead
    # of being refused by the runtime for every single-phase module.
    interpreter = create()
    outcome_path = sys.argv[1]
    interpreters.run_string(interpreter, f'''
    import sys
    sys.path.insert(0, {sys.argv[2]!r})
    try:
        import brelk
    except ImportError as error:
        outcome = "ImportError: " + str(error)
    except BaseException as error:
        outcome = type(error).__name__ + ": " + str(error)
    else:
        outcome = "imported"
    with open({outcome_path!r}, "w") as file:
        file.write(outcome)
    ''')
    interpreters.destroy(interpreter)
    print(brelk.read_t3d("Begin A\\nEnd A")[0].type_)
    """
)


def test_import_in_a_subinterpreter_fails(tmp_path):
    has_private_module = any(
        importlib.util.find_spec(name) for name in ("_interpreters", "_xxsubinterpreters")
    )
    if not has_private_module:
        pytest.skip("this interpreter cannot create sub-interpreters from Python")
    outcome_path = tmp_path / "outcome"
    finished = subprocess.run(
        [sys.executable, "-c", SUBINTERPRETER_SCRIPT, str(outcome_path), str(Path(brelk.__file__).parent)],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "A\n"
    outcome = outcome_path.read_text()
    assert outcome.startswith("ImportError: ")
    assert "sub-interpreter" in outcome.lower() or "subinterpreter" in outcome.lower()


# A program that embeds the interpreter: it runs argv[2] in one runtime, ends
# the runtime, and does the same in a second runtime of the same process.
# argv[1] is the folder that holds brelk, as a Python literal.
EMBEDDING_PROGRAM = r"""
#include <Python.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    char code[4096];
    snprintf(code, sizeof code, "import sys\nsys.path.insert(0, %s)\n%s", argv[1], argv[2]);
    for (int round = 0; round < 2; ++round) {
        Py_Initialize();
        if (PyRun_SimpleString(code) != 0) return 1;
        if (Py_FinalizeEx() != 0) return 1;
    }
    return 0;
}
"""

# Everything the module keeps across calls is used: the module, both classes,
# the function, the shared names and floats, the internal-failure exception.
IN_EACH_RUNTIME = """
import brelk
[obj] = brelk.read_t3d("Begin A\\n X=(1,2.5)\\n R=T'/P.Item'\\n N=5\\nEnd A")
try:
    brelk.read_t3d("Begin A\\n X=2147483648\\nEnd A")
except BaseException as error:
    failure = type(error).__name__
print(brelk.__all__, type(obj) is brelk.T3dObject, sorted(obj.properties), obj["X"], obj["N"],
      repr(obj["R"]), type(obj["R"]) is brelk.T3dReference, failure, flush=True)
"""


def embedding_compiler():
    """The command that compiles and links a program embedding this Python,
    or None where it cannot be made here."""
    compiler = shlex.split(sysconfig.get_config_var("CC") or "")
    if sys.platform == "win32" or not compiler or shutil.which(compiler[0]) is None:
        return None
    if not sysconfig.get_config_var("Py_ENABLE_SHARED"):
        return None
    library_folder = sysconfig.get_config_var("LIBDIR")
    return [
        *compiler,
        f"-I{sysconfig.get_paths()['include']}",
        f"-L{library_folder}",
        f"-Wl,-rpath,{library_folder}",
        "-o",
    ], [f"-lpython{sysconfig.get_config_var('LDVERSION')}"]


def test_a_new_runtime_gets_a_working_module(tmp_path):
    command = embedding_compiler()
    if command is None:
        pytest.skip("no C compiler or no shared libpython to embed the interpreter")
    source, program = tmp_path / "embed.c", tmp_path / "embed"
    source.write_text(EMBEDDING_PROGRAM)
    compile_and_link, libraries = command
    subprocess.run([*compile_and_link, str(program), str(source), *libraries], check=True, timeout=120)
    folder = repr(str(Path(brelk.__file__).parent))
    finished = subprocess.run(
        [str(program), folder, IN_EACH_RUNTIME],
        capture_output=True,
        text=True,
        timeout=60,
        # The program finds the standard library where this Python's lies.
        env={**os.environ, "PYTHONHOME": sys.base_prefix},
    )
    assert finished.returncode == 0, finished.stderr
    line = "['T3dObject', 'T3dReference', 'read_t3d'] True ['N', 'R', 'X'] [1, 2.5] 5 T'/P.Item' True InternalFailure"
    assert finished.stdout.splitlines() == [line, line]
