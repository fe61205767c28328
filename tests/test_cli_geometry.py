"""`brelk obj` and `brelk plan` as a user runs them."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from brelk_cli.__main__ import main
from test_cli import CORPUS, brelk

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "station.t3d"

BAD_MAP = """Begin Map
Begin Actor Class=Light Name=Light0
End Actor
Begin Actor Class=Brush Name=Brush1
  MainScale=(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)
  Begin Brush Name=Model1
  End Brush
End Actor
   Begin Actor Class=Brush Name=Brush2
     CsgOper=CSG_Subtract
     Location=(X=1.0)
     Begin Brush Name=Model2
       Begin PolyList
         Begin Polygon
           Vertex 0.0,0.0,0.0
           Vertex 1.0,0.0
           Vertex 1.0,1.0,0.0
         End Polygon
         Begin Polygon Texture=Rock
           Vertex 0.0,0.0,0.0
           Vertex 1.0,0.0,0.0
           Vertex 1.0,1.0,0.0
         End Polygon
       End PolyList
     End Brush
   End Actor
End Map
"""
BAD_MAP_WARNINGS = (
    "bad.t3d:4:1: warning: actor Brush1: cannot read MainScale: expected a member name before ',' in "
    "'(Scale=(X=2,,Y=1),SheerAxis=SHEER_ZX)': its brush is left out\n"
    "bad.t3d:14:10: warning: actor Brush2, polygon 1: a Vertex has 2 components, not 3: the polygon is left out\n"
)
BAD_MAP_OBJ = (
    "# bad.t3d: 1 brush, written by brelk obj\n"
    "o Brush2\n"
    "# Class=Brush CsgOper=CSG_Subtract\n"
    "usemtl Rock\n"
    "v 1.0000 0.0000 0.0000\nv 2.0000 0.0000 0.0000\nv 2.0000 0.0000 1.0000\n"
    "f -1 -2 -3\n"
)


@pytest.fixture
def files(tmp_path):
    """Writes {name: text} into a temporary folder and returns the folder."""

    def write(contents):
        for name, text in contents.items():
            (tmp_path / name).write_text(text, newline="")
        return tmp_path

    return write


@pytest.mark.parametrize("command", ["obj", "plan"])
def test_help(command):
    result = brelk(command, "--help")
    assert (result.status, result.err) == (0, "")
    assert result.out.startswith(f"usage: brelk {command}")


@pytest.mark.parametrize("crlf", [False, True])
def test_obj_warns_about_bad_brushes_and_writes_the_rest(files, crlf):
    text = BAD_MAP.replace("\n", "\r\n") if crlf else BAD_MAP
    result = brelk("obj", "bad.t3d", cwd=files({"bad.t3d": text}))
    assert (result.status, result.err, result.out) == (0, BAD_MAP_WARNINGS, BAD_MAP_OBJ)


def test_obj_warnings_as_json_and_strict(files):
    folder = files({"bad.t3d": BAD_MAP})
    result = brelk("obj", "--format", "json", "--strict", "bad.t3d", cwd=folder)
    assert (result.status, result.out) == (1, BAD_MAP_OBJ)
    places = [(d["line"], d["column"], d["severity"], d["code"]) for d in map(json.loads, result.err.splitlines())]
    assert places == [(4, 1, "warning", "T3D-W100"), (14, 10, "warning", "T3D-W100")]


def test_obj_and_plan_read_standard_input_and_write_files(files):
    folder = files({})
    result = brelk("obj", "-", "-o", "out.obj", cwd=folder, stdin=BAD_MAP.encode())
    assert (result.status, result.out) == (0, "")
    assert result.err == BAD_MAP_WARNINGS.replace("bad.t3d", "<stdin>")
    assert (folder / "out.obj").read_text() == BAD_MAP_OBJ.replace("bad.t3d", "<stdin>")
    result = brelk("plan", "-", "-o", "out.svg", cwd=folder, stdin=BAD_MAP.encode())
    assert (result.status, result.out) == (0, "")
    assert "<stdin>:2:1: warning: actor Light0 has no Location: it has no dot on the plan\n" in result.err
    assert (folder / "out.svg").read_text().startswith("<svg ")


INFINITE_MAP = """Begin Map
Begin Actor Class=Brush Name=Brush0
  Begin Brush Name=Model0
    Begin PolyList
      Begin Polygon
        Vertex 1.0e39,0.0,0.0
        Vertex 0.0,1.0,0.0
        Vertex 1.0,1.0,0.0
      End Polygon
    End PolyList
  End Brush
End Actor
Begin Actor Class=Light Name=Light0
  Location=(X=10.0,Y=5.0)
End Actor
End Map
"""


@pytest.mark.parametrize("command", ["obj", "plan"])
def test_an_infinite_vertex_is_left_out_with_a_warning(files, command):
    result = brelk(command, "inf.t3d", cwd=files({"inf.t3d": INFINITE_MAP}))
    assert result.status == 0
    assert "inf.t3d:5:7: warning: actor Brush0, polygon 1: a Vertex is not finite: the polygon is left out\n" in (
        result.err
    )
    assert "inf" not in result.out.replace("inf.t3d", "") and "nan" not in result.out


def test_a_file_without_brushes_gives_an_empty_obj(files):
    result = brelk("obj", "a.t3d", cwd=files({"a.t3d": "Begin Actor Class=Light\n  Location=(X=1.0)\nEnd Actor\n"}))
    assert result.status == 0
    assert result.err == "a.t3d: warning: no brush geometry in this file\n"
    assert result.out == "# a.t3d: 0 brushes, written by brelk obj\n"


@pytest.mark.parametrize(
    "arguments, status, complaint",
    [
        (["obj", "bad.t3d"], 1, "bad.t3d:2:3: error: expected a statement [T3D-E001]"),
        (["plan", "missing.t3d"], 2, "brelk: missing.t3d: No such file or directory"),
        (
            ["obj", "good.t3d", "-o", "no/such/folder/out.obj"],
            2,
            "brelk: no/such/folder/out.obj: No such file or directory",
        ),
        (["obj", "--texture-size", "0", "good.t3d"], 2, "argument --texture-size: must be a positive number, not '0'"),
    ],
)
def test_failures(files, arguments, status, complaint):
    folder = files({"bad.t3d": "Begin A\n  !\nEnd A\n", "good.t3d": "Begin A\nEnd A\n"})
    result = brelk(*arguments, cwd=folder)
    assert result.status == status
    assert complaint in result.err
    assert "Traceback" not in result.err


@pytest.mark.skipif(not CORPUS.is_dir(), reason="the corpus of real files is not here")
@pytest.mark.parametrize("command", ["obj", "plan"])
def test_real_maps_give_no_traceback(tmp_path, capsys, command):
    # In this process: a process for each file would take most of the time.
    for path in sorted(CORPUS.glob("*.t3d")):
        status = main([command, str(path), "-o", str(tmp_path / "out")])
        errors = capsys.readouterr().err
        assert status in (0, 1, 2), path
        assert "Traceback" not in errors, path
        if status == 0 and command == "obj" and "Begin Brush" in path.read_text(errors="replace"):
            assert "\no " in (tmp_path / "out").read_text(), path


@pytest.mark.skipif(shutil.which("chromium") is None, reason="chromium is not installed")
def test_the_plan_renders_to_a_picture_that_is_not_blank(tmp_path):
    image = pytest.importorskip("PIL.Image")
    svg = tmp_path / "plan.svg"
    assert brelk("plan", str(EXAMPLE), "-o", str(svg)).status == 0
    png = tmp_path / "plan.png"
    command = ["chromium", "--headless", "--disable-gpu", "--hide-scrollbars", f"--screenshot={png}"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    # The browser is not ours to run under the sanitizers' preloaded runtime.
    env = {key: value for key, value in os.environ.items() if key not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    subprocess.run(
        [*command, "--window-size=1200,900", svg.as_uri()], capture_output=True, timeout=120, check=True, env=env
    )
    with image.open(png) as picture:
        counts = {colour: count for count, colour in picture.convert("RGB").getcolors(1 << 24)}
        area = picture.width * picture.height
    # The rooms' blue fills a good part of the picture, and more than white
    # and that blue is drawn: outlines, dots and text.
    assert counts.get((0xDC, 0xE9, 0xF7), 0) > area // 20
    assert area - counts.get((255, 255, 255), 0) - counts.get((0xDC, 0xE9, 0xF7), 0) > area // 200
