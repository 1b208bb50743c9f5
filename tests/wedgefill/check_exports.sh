#!/bin/sh
# check_exports.sh READELF ARCHIVE: the only symbols the archive defines with
# global or weak binding and default visibility (the ones a shared library
# linking it could export) are the two entry points, unmangled. Hidden
# compiler helpers such as DW.ref.__gxx_personality_v0 do not count.
readelf=$1 archive=$2
got=$("$readelf" -s --wide "$archive" |
  awk '($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && $7 != "UND" { print $8 }' | sort)
want=$(printf '%s\n' Scan_convert_triangle_quad Set_draw_pixel_callback)
if [ "$got" != "$want" ]; then
  echo "symbols defined for export in $archive:"
  echo "$got"
  echo "expected:"
  echo "$want"
  exit 1
fi
echo "exports:" $got
