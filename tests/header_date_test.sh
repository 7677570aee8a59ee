#!/usr/bin/env bash
# The date in the header of every table quorvex creates must read back, in
# GDAL, as the day of the run: its year byte counts years since 1900.
# Usage: header_date_test.sh QUORVEX SOURCE_DIR
set -euo pipefail
q=$1
src=$2
command -v ogrinfo >/dev/null || { echo "ogrinfo (gdal-bin) is not installed"; exit 1; }
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work date
cp -r "$src/example/." "$work/"
cd "$work"
before=$(date +%F)
"$q" </dev/null >run.log 2>err.log || { echo "FAIL: quorvex ended with an error: $(cat err.log)"; exit 1; }
after=$(date +%F)
for t in temp.dbf geo2.dbf geo.dbf temp2.dbf; do
  got=$(ogrinfo -so -al "$t" | sed -n 's/^ *DBF_DATE_LAST_UPDATE=//p')
  if [ "$got" != "$before" ] && [ "$got" != "$after" ]; then
    fail "$t: GDAL reads the header date as '$got', the run was on $before"
  fi
done
[ "$fails" = 0 ] || exit 1
echo "header dates read as $after"
