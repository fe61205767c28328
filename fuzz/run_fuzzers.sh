#!/usr/bin/env bash
# Fuzzes brelk, one target after the other on one core: the core with
# libFuzzer (fuzz_parse.cpp, under AddressSanitizer and
# UndefinedBehaviorSanitizer) and the Python surface with atheris
# (fuzz_read_t3d.py, the module under AddressSanitizer).
#
#   bash fuzz/run_fuzzers.sh [SECONDS [TARGET...]]
#
# SECONDS is each target's time (default 60); TARGET is parse or read_t3d
# (default both). The exports of the corpus of real files (BRELK_CORPUS,
# relative to the checkout unless absolute, else ../shared/corpus), when it
# is there, join the seeds. Inputs that reach new
# code collect in build/fuzz-corpus/TARGET and carry over to the next run; an
# input that fails a check (or runs past 60 s) is saved under
# build/fuzz-findings/TARGET/, that target stops, and the script exits with
# status 1 after the others.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=("${@:2}")
[ ${#targets[@]} -gt 0 ] || targets=(parse read_t3d)

bash tools/install_clang.sh
source tools/tools_venv.sh
tools_venv cmake ninja atheris

configure() {
    local build=$1
    shift
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
        -DBRELK_FUZZ=ON -DPython_EXECUTABLE="$PWD/build/venv-tools/bin/python" "$@" >/dev/null
}

# The real exports as a comma-separated list. libFuzzer cuts them to the
# 4096 bytes it works at (-max_len below): their openings are what it can use,
# and longer inputs would slow every run of the target.
corpus=${BRELK_CORPUS:-../shared/corpus}
real_seeds=""
if [ -d "$corpus" ]; then
    real_seeds=$(find "$corpus" -maxdepth 1 -name '*.t3d' | sort | paste -sd, -)
fi

# libFuzzer's options for a target: its time, the grammar's literals, where
# findings go, then the corpus it grows and the seeds it starts from.
options() {
    local target=$1
    mkdir -p "build/fuzz-corpus/$target" "build/fuzz-findings/$target"
    echo -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -dict=fuzz/t3d.dict -artifact_prefix="build/fuzz-findings/$target/" \
        ${real_seeds:+-seed_inputs="$real_seeds"} "build/fuzz-corpus/$target" "fuzz/corpus/$target"
}

# Each step runs only if the one before it worked: the functions are called
# where a failure must not end the script.
fuzz_parse() {
    configure build/fuzz-core -DBRELK_SANITIZE=ON &&
        cmake --build build/fuzz-core --target fuzz_parse &&
        build/fuzz-core/fuzz/fuzz_parse $(options parse)
}

# atheris brings its own libFuzzer, linked with AddressSanitizer only (its
# runtime lacks some of UndefinedBehaviorSanitizer's C++ checks), so the
# module is built with AddressSanitizer alone. The interpreter keeps memory
# until exit by design: no leak reports.
fuzz_read_t3d() {
    configure build/fuzz-module -DCMAKE_CXX_FLAGS=-fsanitize=address &&
        cmake --build build/fuzz-module --target brelk &&
        LD_PRELOAD="$(python -c 'import atheris; print(atheris.path())')/asan_with_fuzzer.so" \
        ASAN_OPTIONS=detect_leaks=0 PYTHONPATH=build/fuzz-module \
        python fuzz/fuzz_read_t3d.py $(options read_t3d) fuzz/corpus/parse
}

status=0
for target in "${targets[@]}"; do
    echo "== fuzzing $target for $seconds s"
    "fuzz_$target" || status=1
done
exit $status
