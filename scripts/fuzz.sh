#!/usr/bin/env bash
# Builds the libFuzzer target of the factor-list arithmetic (clang, with ASan and
# UBSan) and fuzzes it for a bounded time, starting from the corpus in
# fuzz/corpus. Fails on any finding; the input that caused it is kept as
# crash-*/timeout-* in the build directory.
#   scripts/fuzz.sh [SECONDS]                 fuzz for SECONDS (default 60)
#   scripts/fuzz.sh --update-corpus [SECONDS] fuzz, then merge what was found into
#                                             fuzz/corpus (edge coverage only, to keep it small)
# Build directory: FLUXMERE_FUZZ_BUILD_DIR (build/fuzz).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

update_corpus=false
if [[ ${1:-} == --update-corpus ]]; then update_corpus=true; shift; fi
seconds=${1:-60}

build=${FLUXMERE_FUZZ_BUILD_DIR:-build/fuzz}
werror=()
[[ ${CI:-} == true ]] && werror=(-DFLUXMERE_WERROR=ON)
log "building the fuzz target"
cmake --preset fuzz -B "$build" "${werror[@]}" >/dev/null
cmake --build "$build" --target fluxmere_arithmetic_fuzz
fuzzer=$build/fuzz/fluxmere_arithmetic_fuzz

# New inputs go to a scratch directory; the repository's corpus is only read.
found="$build/fuzz/found"
rm -rf "$found"
mkdir -p "$found"
log "fuzzing the arithmetic for $seconds s"
(cd "$build/fuzz" &&
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ./fluxmere_arithmetic_fuzz -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 found "$ROOT/fuzz/corpus")

if $update_corpus; then
  log "merging the new inputs into fuzz/corpus"
  "$fuzzer" -merge=1 -use_counters=0 -use_value_profile=0 "$ROOT/fuzz/corpus" "$found"
fi
