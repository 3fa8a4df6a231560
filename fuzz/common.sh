# Shared settings of the fuzz scripts (sourced, not run).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TRV_FUZZ_BUILD:-$root/build-fuzz}
work=$root/fuzz/corpus-work
artifacts=$root/fuzz/artifacts
# The corpus of real modules: beside the repository, or for a scratch clone
# beside the checkout it was cloned from.
corpus=${TRV_CORPUS_DIR:-$root/../shared/corpus}
if [ -z "${TRV_CORPUS_DIR:-}" ] && [ ! -d "$corpus" ]; then
  origin=$(git -C "$root" remote get-url origin 2>/dev/null || true)
  if [ -n "$origin" ] && [ -d "$origin/../shared/corpus" ]; then corpus=$(cd "$origin/../shared/corpus" && pwd); fi
fi

# Largest input each target is given: module headers and patterns sit in
# the first tens of kilobytes; sample data beyond adds run time, not paths.
max_len_for() {
  case "$1" in
    fuzz_it_samples) echo 131072 ;;
    *) echo 65536 ;;
  esac
}

# libFuzzer options every run shares. A single input that takes more than
# 10 s counts as a hang; allocations beyond 2 GiB count as a fault.
fuzz_flags() {
  local target=$1 flags=(-max_len="$(max_len_for "$target")" -timeout=10 -rss_limit_mb=2560
    -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-")
  local dict=$root/fuzz/${target#fuzz_}.dict
  case "$target" in fuzz_load | fuzz_play) dict=$root/fuzz/modules.dict ;; esac
  [ -f "$dict" ] && flags+=(-dict="$dict")
  echo "${flags[@]}"
}

fuzz_targets() {
  local t
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && basename "$t"
  done
}

build_fuzzers() {
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTRV_FUZZ=ON -DTRV_TESTS=OFF \
      -DTRV_SANITIZE=ON >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" >&2
}
