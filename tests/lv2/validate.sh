#!/bin/sh
# The bundle's Turtle through Debian's LV2 validator (no error, no warning),
# a plug-in binary that exports lv2_descriptor alone and a UI binary (when
# the bundle has one) that exports lv2ui_descriptor alone.
#   validate.sh BUNDLE_DIR BINARY [UI_BINARY]
set -eu
bundle=$1 binary=$2 ui=${3-}
report=$(lv2_validate "$bundle"/*.ttl 2>&1) || { printf '%s\n' "$report"; exit 1; }
printf '%s\n' "$report"
case $report in
  *"Found 0 errors"*) ;;
  *) echo "validate: errors reported"; exit 1 ;;
esac
if printf '%s\n' "$report" | grep -q '^warning:'; then
  echo "validate: warnings reported"; exit 1
fi
exports() { nm -D --defined-only "$1" | awk '{print $3}'; }
for pair in "$binary lv2_descriptor" ${ui:+"$ui lv2ui_descriptor"}; do
  set -- $pair
  if [ "$(exports "$1")" != "$2" ]; then
    echo "validate: $1 exports: $(exports "$1")"; exit 1
  fi
done
echo "validate: 0 errors, 0 warnings; exports: lv2_descriptor${ui:+, lv2ui_descriptor}"
