#!/usr/bin/env bash
# A host must see the four entry points and nothing else of ours: any extra
# export could clash with the host's or another plug-in's symbols.
set -euo pipefail
module=$1
expected=$'ContentGetDetectString\nContentGetSupportedField\nContentGetValue\nContentPluginUnloading'
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exports of $module differ from the four entry points:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
types=$(nm -D --defined-only "$module" | awk '{print $2}' | sort -u)
if [[ "$types" != "T" ]]; then
  echo "the exports of $module are not all functions: $types" >&2
  exit 1
fi
echo "exports: $(echo "$actual" | tr '\n' ' ')"
