"""Builds brelk's C++ for the systems its wheels are made on elsewhere.

--compile: every source, core and binding, must compile for x86_64-windows-gnu,
aarch64-macos and x86_64-macos with zig's clang and libc++, the core with
warnings as errors.
--run: the core's tests, built for Windows with MinGW-w64 and for aarch64
Linux with GCC, must pass under Wine and under qemu-user.

The sources, their flags and the tests are CMake's: its compile database and
ctest's list for a native configure, so nothing here names a source file.
The Windows binding is compiled against the headers of CPython's own source
(Include/ and PC/pyconfig.h), taken from Debian's python3.13 source package;
the macOS binding against the native interpreter's headers, whose pyconfig.h
is a Linux one (LP64, like both macOS targets).
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "cross"
COMPILE_TARGETS = ["x86_64-windows-gnu", "aarch64-macos", "x86_64-macos"]

# Debian's source package that carries CPython's Windows headers, and the
# suite it is in.
WINDOWS_HEADERS_PACKAGE = "python3.13"
WINDOWS_HEADERS_SUITE = "trixie"

RUN_TARGETS = {
    "x86_64-windows": {
        "compiler": ["x86_64-w64-mingw32-g++-posix"],
        "link": ["-static", "-lbcrypt"],
        "runner": ["/usr/lib/wine/wine64"],
        "exe": ".exe",
    },
    "aarch64-linux": {
        "compiler": ["aarch64-linux-gnu-g++"],
        "link": ["-static", "-pthread"],
        "runner": ["qemu-aarch64"],
        "exe": "",
    },
}


class Source:
    """One entry of the compile database."""

    def __init__(self, entry):
        self.file = entry["file"]
        self.target = re.search(r"([^/\\]+)\.dir[/\\]", entry["output"]).group(1)
        words = shlex.split(entry["command"])
        self.flags = []  # -std, -D, -W and include directories, in order
        self.python_include = None
        at = 1
        while at < len(words):
            word = words[at]
            if word in ("-I", "-isystem"):
                self.add_include(word, words[at + 1])
                at += 1
            elif word.startswith("-I"):
                self.add_include("-I", word[2:])
            elif word.startswith(("-D", "-W", "-std=")):
                self.flags.append(word)
            at += 1

    def add_include(self, kind, directory):
        if (Path(directory) / "Python.h").exists():
            self.python_include = directory
            self.flags.append("{python_include}")
        else:
            self.flags += [kind, directory]

    def is_binding(self):
        return self.python_include is not None

    def flags_with(self, python_include):
        flags = []
        for flag in self.flags:
            flags += ["-isystem", python_include] if flag == "{python_include}" else [flag]
        return flags


def run(command, **options):
    return subprocess.run(command, check=True, **options)


def configure_native():
    """Configures a native build with the tests; returns its compile database
    and ctest's list of tests."""
    native = BUILD / "native"
    run(["cmake", "-S", ROOT, "-B", native, "-G", "Ninja", "-DBRELK_TESTS=ON",
         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", f"-DPython_EXECUTABLE={sys.executable}"],
        stdout=subprocess.DEVNULL)
    sources = [Source(entry) for entry in json.loads((native / "compile_commands.json").read_text())]
    # ctest names no program it has not seen built: its files are read instead.
    tests = []
    for testfile in sorted(native.rglob("CTestTestfile.cmake")):
        for line in testfile.read_text().splitlines():
            if line.startswith("add_test("):
                tests.append(shlex.split(line[len("add_test("):-1])[1:])
    return sources, tests


def windows_python_headers():
    """CPython's Include/ with its Windows pyconfig.h, from Debian's source
    package, fetched once into build/cross with apt's own client and state."""
    include = BUILD / "python-windows" / "include"
    if (include / "pyconfig.h").exists():
        return include
    apt = BUILD / "debian-source"
    for folder in ("lists/partial", "cache/archives/partial", "download"):
        (apt / folder).mkdir(parents=True, exist_ok=True)
    (apt / "sources.list").write_text(
        "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
        f"http://deb.debian.org/debian {WINDOWS_HEADERS_SUITE} main\n")
    options = []
    for name, value in [("Dir::Etc::SourceList", apt / "sources.list"), ("Dir::Etc::SourceParts", apt / "none"),
                        ("Dir::State::Lists", apt / "lists"), ("Dir::Cache", apt / "cache"),
                        ("APT::Sandbox::User", "root")]:
        options += ["-o", f"{name}={value}"]
    run(["apt-get", "-qq", *options, "update"])
    run(["apt-get", "-qq", *options, "source", "--download-only", WINDOWS_HEADERS_PACKAGE], cwd=apt / "download")
    [tarball] = (apt / "download").glob(f"{WINDOWS_HEADERS_PACKAGE}_*.orig.tar.xz")
    staging = include.with_name("staging")
    shutil.rmtree(staging, ignore_errors=True)
    with tarfile.open(tarball) as archive:
        members = [m for m in archive.getmembers()
                   if re.fullmatch(r"[^/]+/(Include/.*|PC/pyconfig\.h\.in)", m.name)]
        archive.extractall(staging, members=members, filter="data")
    [tree] = staging.iterdir()
    shutil.rmtree(include, ignore_errors=True)
    shutil.move(tree / "Include", include)
    # What the Windows build writes as pyconfig.h, unless it is free-threaded.
    shutil.copy(tree / "PC" / "pyconfig.h.in", include / "pyconfig.h")
    shutil.rmtree(staging)
    return include


# GNU spellings that MSVC rejects or ignores. MSVC cannot run here, so each use
# must sit in a branch of an #if that names __GNUC__ or __clang__, with the
# other branches giving MSVC's spelling or a fallback.
GNU_ONLY = re.compile(r"__builtin_\w+|__attribute__|\[\[\s*(gnu|clang)::|__asm__|__extension__|__typeof__"
                      r"|__int128|#\s*pragma\s+(GCC|clang)")
GNU_CONDITION = re.compile(r"__GNUC__|__clang__")


def unguarded_gnu_spellings():
    found = []
    for path in sorted(ROOT.glob("src/**/*")) + sorted(ROOT.glob("fuzz/*")) + sorted(ROOT.glob("tests/core/*")):
        if path.suffix not in (".cpp", ".hpp", ".h", ".inc"):
            continue
        branches = []  # per open #if: whether the branch we are in names a GNU compiler
        for number, line in enumerate(path.read_text().splitlines(), 1):
            directive = re.match(r"\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)", line)
            if directive:
                kind, condition = directive.groups()
                if kind in ("if", "ifdef", "ifndef"):
                    branches.append(kind != "ifndef" and bool(GNU_CONDITION.search(condition)))
                elif kind == "elif" and branches:
                    branches[-1] = bool(GNU_CONDITION.search(condition))
                elif kind == "else" and branches:
                    branches[-1] = False
                elif kind == "endif" and branches:
                    branches.pop()
                continue
            if GNU_ONLY.search(line) and not any(branches):
                found.append(f"{path.relative_to(ROOT)}:{number}: {line.strip()}")
    return found


def in_parallel(jobs):
    """Runs (name, command) jobs; returns the failures as (name, output)."""
    def one(job):
        name, command = job
        done = subprocess.run(command, capture_output=True, text=True)
        return name, done.returncode, done.stdout + done.stderr

    failures = []
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for name, code, output in pool.map(one, jobs):
            if code != 0 or output.strip():
                print(f"-- {name}\n{output}", end="" if output.endswith("\n") else "\n")
            if code != 0:
                failures.append(name)
    return failures


def compile_check(sources):
    python_includes = {"x86_64-windows-gnu": str(windows_python_headers())}
    zig = [sys.executable, "-m", "ziglang", "c++"]
    jobs = []
    for target in COMPILE_TARGETS:
        # Objects, not -fsyntax-only, which zig's driver does not carry through.
        out = BUILD / "objects" / target
        out.mkdir(parents=True, exist_ok=True)
        for index, source in enumerate(sources):
            python_include = python_includes.get(target, source.python_include)
            strict = [] if source.is_binding() else ["-Werror"]
            command = zig + ["-target", target, "-c", *source.flags_with(python_include), *strict, source.file,
                             "-o", out / f"{index}-{Path(source.file).stem}.o"]
            jobs.append((f"{target}: {os.path.relpath(source.file, ROOT)}", command))
    failures = in_parallel(jobs)
    print(f"compile check: {len(jobs) - len(failures)} passed, {len(failures)} failed "
          f"({len(sources)} sources for {', '.join(COMPILE_TARGETS)})")
    unguarded = unguarded_gnu_spellings()
    for place in unguarded:
        print(f"GNU-only, with no MSVC spelling or fallback: {place}")
    return not failures and not unguarded


def run_tests(sources, tests):
    executables = {Path(command[0]).name for command in tests}
    core = [source for source in sources if not source.is_binding()]
    passed = failed = 0
    for name, target in RUN_TARGETS.items():
        out = BUILD / name
        out.mkdir(parents=True, exist_ok=True)
        jobs = []
        objects = {}
        for index, source in enumerate(core):
            obj = out / f"{index}-{Path(source.file).stem}.o"
            objects.setdefault(source.target, []).append(obj)
            jobs.append((f"{name}: {os.path.relpath(source.file, ROOT)}",
                         target["compiler"] + ["-O2", *source.flags, "-c", source.file, "-o", obj]))
        if in_parallel(jobs):
            return False
        libraries = [obj for owner, owned in objects.items() if owner not in executables for obj in owned]
        for executable in executables:
            run(target["compiler"] + [*objects[executable], *libraries, *target["link"], "-o",
                                      out / (executable + target["exe"])])
        for command in tests:
            program = out / (Path(command[0]).name + target["exe"])
            arguments = [windows_path(a) if name.endswith("windows") else a for a in command[1:]]
            print(f"== {name}: {program.name} {' '.join(command[1:])}", flush=True)
            done = subprocess.run(target["runner"] + [str(program), *arguments], env=runner_environment())
            passed, failed = (passed + 1, failed) if done.returncode == 0 else (passed, failed + 1)
    print(f"cross tests: {passed} passed, {failed} failed")
    return failed == 0


def windows_path(argument):
    # Wine shows the Unix file system as drive Z:.
    return "Z:" + argument.replace("/", "\\") if argument.startswith("/") else argument


def runner_environment():
    environment = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    environment["WINEPREFIX"] = str(BUILD / "wine-prefix")
    return environment


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--compile", action="store_true", help="compile every source for Windows and macOS")
    parser.add_argument("--run", action="store_true", help="run the core's tests under Wine and qemu-user")
    options = parser.parse_args()
    if not (options.compile or options.run):
        parser.error("give --compile, --run or both")
    BUILD.mkdir(parents=True, exist_ok=True)
    sources, tests = configure_native()
    ok = True
    if options.compile:
        ok = compile_check(sources) and ok
    if options.run:
        ok = run_tests(sources, tests) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
