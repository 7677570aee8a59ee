#!/usr/bin/env bash
# The date in the header of every table quorvex creates must read back, in
# GDAL, as the day of the run: its year byte counts years since 1900.
# Usage: header_date_test.sh QUORVEX SOURCE_DIR
set -euo pipefail
q=$1
src=$2
command -v ogrinfo >/dev/null || { echo "ogrinfo (gdal-bin) is not installed"; exit 1; }
work=$(mktemp -d /tmp/quorvex-date.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$src/example/." "$work/"
cd "$work"
before=$(date +%F)
"$q" </dev/null >run.log 2>err.log || { echo "FAIL: quorvex ended with an error: $(cat err.log)"; exit 1; }
after=$(date +%F)
fails=0
for t in temp.dbf geo2.dbf geo.dbf temp2.dbf; do
  got=$(ogrinfo -so -al "$t" | sed -n 's/^ *DBF_DATE_LAST_UPDATE=//p')
  if [ "$got" != "$before" ] && [ "$got" != "$after" ]; then
    echo "FAIL: $t: GDAL reads the header date as '$got', the run was on $before"
    fails=$((fails + 1))
  fi
done
[ "$fails" = 0 ] || exit 1
echo "header dates read as $after"
