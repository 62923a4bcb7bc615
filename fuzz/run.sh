#!/usr/bin/env bash
# Runs libFuzzer targets for a fixed time each, seeded with the bundled
# samples.  What a run learns stays in BUILD_DIR/fuzz-corpus for the next
# one; an input that breaks a property is saved in BUILD_DIR/fuzz-findings.
# Usage: fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR SECONDS_PER_TARGET [classify|value_request|judge]..." >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
((${#targets[@]} > 0)) || targets=(classify value_request judge)

samples="$(cd "$(dirname "$0")/.." && pwd)/samples"
seeds=()
if [[ -d $samples ]] && [[ -n $(ls -A "$samples") ]]; then
  seeds=("$samples")
else
  echo "fuzz: no samples folder to seed from; starting from an empty corpus" >&2
fi

for target in "${targets[@]}"; do
  fuzzer="$build/glyphset_fuzz_$target"
  if [[ ! -x $fuzzer ]]; then
    echo "fuzz: $fuzzer is not built (cmake --build --preset fuzz)" >&2
    exit 1
  fi
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $target for ${seconds}s"
  # 128 bytes covers a whole sample and bytes beyond it; -timeout turns a
  # hang into a finding.
  "$fuzzer" -max_total_time="$seconds" -max_len=128 -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}"
done
