#!/bin/sh
# check_exports.sh NM READELF CXXFILT FILE: the symbols FILE offers to the
# code linking it are exactly the two entry points, with C++ linkage. For
# a shared library that is its dynamic symbol table (nm -D); for an archive,
# the symbols defined with global or weak binding and default visibility
# (hidden compiler helpers such as DW.ref.__gxx_personality_v0 are not
# offered to anyone).
nm=$1 readelf=$2 cxxfilt=$3 file=$4
case $file in
  *.a)
    mangled=$("$readelf" -s --wide "$file" |
      awk '($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && $7 != "UND" { print $8 }') ;;
  *)
    mangled=$("$nm" -D --defined-only "$file" | awk '{ print $3 }') ;;
esac
got=$(printf '%s\n' $mangled | "$cxxfilt" | sort)
want=$(printf '%s\n' 'Scan_convert_triangle_quad(int*)' \
  'Set_draw_pixel_callback(void (*)(int, int, bool, void*))')
if [ "$got" != "$want" ]; then
  echo "symbols $file offers:"
  echo "$got"
  echo "expected:"
  echo "$want"
  exit 1
fi
echo "$file offers:"
echo "$got"
