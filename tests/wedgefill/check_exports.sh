#!/bin/sh
# check_exports.sh NM ARCHIVE: the archive defines exactly the two entry
# points as global symbols, with unmangled names.
nm=$1 archive=$2
got=$("$nm" -g --defined-only "$archive" | awk 'NF >= 3 { print $3 }' | sort)
want=$(printf '%s\n' Scan_convert_triangle_quad Set_draw_pixel_callback)
if [ "$got" != "$want" ]; then
  echo "global symbols defined in $archive:"
  echo "$got"
  echo "expected:"
  echo "$want"
  exit 1
fi
echo "exports: $(echo $got)"
