#!/usr/bin/env bash
# The POI category tables' tool on a small schema of its own: the number table brought up to date
# gives a new preset the next free number of its group's block and marks a dropped preset retired,
# keeping its number; the tables then hold the retired entry, named as before, and the new one,
# with the parent's number as display code; a preset without a number stops the build.
#
# Usage: MakePOICategoriesTest.sh TOOL
set -euo pipefail
tool="${1:?tool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dist="$work/dist"
mkdir -p "$dist/translations"
cat >"$dist/presets.json" <<'JSON'
{"@templates/x": {"geometry": ["point"], "tags": {}},
 "amenity": {"geometry": ["point"], "tags": {"amenity": "*"}, "icon": "maki-marker"},
 "amenity/a": {"geometry": ["point", "area"], "tags": {"amenity": "a"}, "icon": "maki-a"},
 "amenity/a/b": {"geometry": ["vertex"], "tags": {"amenity": "a", "b": "yes"}},
 "amenity/new": {"geometry": ["point"], "tags": {"amenity": "new"}},
 "shop/area": {"geometry": ["area"], "tags": {"shop": "area"}}}
JSON
for lang in en ko zh-CN zh-TW ja fr de it pt-BR es; do
    echo "{\"$lang\": {\"presets\": {\"presets\": {}, \"categories\": {}, \"fields\": {}}}}" \
        >"$dist/translations/$lang.json"
done
cat >"$dist/translations/en.json" <<'JSON'
{"en": {"presets": {"categories": {}, "fields": {},
  "presets": {"amenity": {"name": "Amenity"}, "amenity/a": {"name": "A, with a comma", "terms": ["aa"]},
              "amenity/a/b": {"name": "B"}, "amenity/new": {"name": "New"}}}}}
JSON
cat >"$dist/translations/ko.json" <<'JSON'
{"ko": {"presets": {"categories": {}, "fields": {},
  "presets": {"amenity/a": {"name": "에이", "terms": "가,나"}}}}}
JSON
numbers="$work/numbers.csv"
cat >"$numbers" <<'CSV'
#NCODE,ID,QUICK,STATE,NAME
100000,group:amenity,0,,Amenity
100001,amenity,0,,Amenity
100002,amenity/a,1,,A
100003,amenity/gone,0,,Gone
100004,amenity/a/b,0,,B
CSV
own="$work/own.csv"
echo "#NCODE,GROUP,PARENT,TAGS,EN,KO,JA" >"$own"
echo "500,amenity,amenity/a,amenity=a;c=d,Own,내것," >>"$own"

# Without a number for amenity/new the tables are refused.
if "$tool" "$dist" "$numbers" "$own" "$work/out" 2>"$work/refused.log"; then
    fail "a preset without a number was taken"
fi
grep -q "amenity/new has no number" "$work/refused.log" || fail "the refusal names no preset"

"$tool" --update-numbers "$dist" "$numbers" "$own"
grep -q '^100005,amenity/new,0,,New$' "$numbers" || fail "the new preset has no next number: $(cat "$numbers")"
grep -q '^100003,amenity/gone,0,retired,Gone$' "$numbers" || fail "the dropped preset is not retired"
grep -q '^100002,amenity/a,1,,A$' "$numbers" || fail "a kept number changed"
before="$(md5sum <"$numbers")"
"$tool" --update-numbers "$dist" "$numbers" "$own"
[ "$(md5sum <"$numbers")" = "$before" ] || fail "a second update changed the table"

"$tool" "$dist" "$numbers" "$own" "$work/out"
en="$work/out/Categories_en_US.csv"
ko="$work/out/Categories_ko_KR.csv"
lines() { tr -d '\r' <"$1"; }
expected_en='#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK
100000,Amenity,,,,3,3,0
100001,Amenity,,,100001,3,3,0
100002,Amenity,A‚ with a comma,,100002,3,3,1
500,Amenity,A‚ with a comma,Own,100002,3,3,0
100004,Amenity,A‚ with a comma,B,100002,3,3,0
100003,Amenity,Gone (retired),,100003,3,3,0
100005,Amenity,New,,100005,3,3,0'
[ "$(lines "$en")" = "$expected_en" ] || fail "the English table: $(lines "$en")"
grep -q '^100004,Amenity,에이,B,100002,3,3,0' <(lines "$ko") || fail "the Korean table: $(lines "$ko")"
grep -q '^500,Amenity,에이,내것,100002' <(lines "$ko") || fail "the own category in Korean"
[ -n "$(tail -c 2 "$en" | tr -d '\r\n')" ] || fail "the last line has a line end"
grep -q '^100002,에이|가|나|A‚ with a comma|a‚ with a comma|aa$' <(lines "$work/out/CategoryTerms_ko_KR.csv") ||
    fail "the Korean search words: $(lines "$work/out/CategoryTerms_ko_KR.csv")"
tags="$(lines "$work/out/CategoryTags.csv")"
grep -q '^100001,amenity,maki-marker,$' <<<"$tags" || fail "a '*' tag was written: $tags"
grep -q '^100004,amenity/a/b,,amenity=a;b=yes$' <<<"$tags" || fail "the tags: $tags"
grep -q '^500,,,amenity=a;c=d$' <<<"$tags" || fail "the own category's tags: $tags"
! grep -q '^100003,' <<<"$tags" || fail "a retired category has tags"
echo "PASS: numbers kept, added and retired; tables in every language with parents, own categories and tags"
