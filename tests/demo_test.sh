#!/usr/bin/env bash
# The demonstration that `make demo` shows runs to its end, fits 80 columns
# and explains the screen's words.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

status=0
bash "$source_dir/examples/demo.sh" "$(dirname "$telvix")" > "$scratch/demo" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the demonstration ended with status $status"
wide=$(awk 'length > 80 { print NR ": " length " columns" }' "$scratch/demo")
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
for needed in '"outbound stats" is' '"inbound stats"' '"Received" is' '"Outbound" in OUTBOUND.HIS' \
  "first call counter" "received byte total" "unused by TELVIX" "Qd          Received HARB.QWK" \
  "== bytes per month (# received, + sent)"; do
  grep -qF -- "$needed" "$scratch/demo" || fail "the demonstration does not show $needed"
done
if [ "$failed" -ne 0 ]; then
  echo "--- the demonstration showed:"
  cat "$scratch/demo"
fi
finish "demonstration: fine"
