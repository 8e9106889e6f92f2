#!/bin/sh
# The bundle's Turtle through Debian's LV2 validator (no error, no warning),
# and a binary that exports lv2_descriptor alone.
#   validate.sh BUNDLE_DIR BINARY
set -eu
bundle=$1 binary=$2
report=$(lv2_validate "$bundle"/*.ttl 2>&1) || { printf '%s\n' "$report"; exit 1; }
printf '%s\n' "$report"
case $report in
  *"Found 0 errors"*) ;;
  *) echo "validate: errors reported"; exit 1 ;;
esac
if printf '%s\n' "$report" | grep -q '^warning:'; then
  echo "validate: warnings reported"; exit 1
fi
exports=$(nm -D --defined-only "$binary" | awk '{print $3}')
if [ "$exports" != "lv2_descriptor" ]; then
  echo "validate: $binary exports: $exports"; exit 1
fi
echo "validate: 0 errors, 0 warnings; exports: $exports"
