#!/usr/bin/env bash
# The manual pages, as the build fills them in, render without a single
# warning, have man-pages(7)'s sections in its order, and telvix(1) explains
# every text the program shows and every error number it can report.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
pages=("$build/telvix.1" "$build/telvix-dump.1")

# The pages again as a build that names its source home fills them in.
home_given=https://git.example.net/telvix
mkdir "$scratch/homed"
homed_pages=()
for page in "${pages[@]}"; do
  name=$(basename "$page")
  cmake -DIN="$source_dir/docs/$name.in" -DOUT="$scratch/homed/$name" -DTELVIX_VERSION=0.0.0 \
    -DTELVIX_SOURCE_HOME="$home_given" -P "$source_dir/cmake/ManualPage.cmake" \
    || fatal "cmake/ManualPage.cmake cannot fill in $name"
  homed_pages+=("$scratch/homed/$name")
done

for page in "${pages[@]}" "${homed_pages[@]}"; do
  if ! warnings=$(groff -ww -man -z "$page" 2>&1); then
    fail "groff cannot render $page"
  fi
  [ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"
  if command -v mandoc > /dev/null; then
    if ! warnings=$(mandoc -Tlint "$page" 2>&1) || [ -n "$warnings" ]; then
      fail "mandoc warns about $page:"$'\n'"$warnings"
    fi
  fi
  grep -q '@' "$page" && fail "$page keeps a placeholder: $(grep -m 1 '@' "$page")"
done

# The page as one long line per paragraph, so that a text is found whatever the
# line breaks; blanks are kept as they are.
render() { groff -man -Tascii -rLL=3000n "$1" 2> /dev/null | col -bx; }
rendered=$(render "${pages[0]}")

# Every literal of the message catalogue, without its leading and trailing
# blanks, stands in the page, every blank inside it included.
checked=0
while IFS= read -r literal; do
  text=$(printf '%s' "$literal" | sed -e 's/^ *//' -e 's/ *$//')
  [ ${#text} -ge 3 ] || continue
  checked=$((checked + 1))
  grep -qF -- "$text" <<< "$rendered" || fail "telvix(1) does not show the message text \"$text\""
done < <(grep -v '^#' "$source_dir/src/console/messages.cc" | grep -o '"[^"]*"' \
  | sed -e 's/^"//' -e 's/"$//')

# The catalogue's texts are its string literals; finding none means they
# moved, and this check would prove nothing.
[ "$checked" -ge 10 ] || fail "only $checked message texts found in src/console/messages.cc"

# Every error number is explained among the failure reports.
reports=$(sed -n '/^FAILURE REPORTS/,/^EXAMPLES/p' <<< "$rendered")
[ -n "$reports" ] || fail "telvix(1) has no FAILURE REPORTS section"
numbers=$(grep -oE '= [0-9]+;' "$source_dir/src/common/run_error.h" | grep -oE '[0-9]+')
[ -n "$numbers" ] || fail "no error numbers found in run_error.h"
for number in $numbers; do
  grep -qE "(^| )$number( |,|\\.|:)" <<< "$reports" \
    || fail "telvix(1) does not explain error $number"
done

# man-pages(7)'s sections, in its order, with the page's own (SCREEN, MESSAGES,
# FAILURE REPORTS) between FILES and EXAMPLES; REPORTING BUGS only where the
# build names the source home, and then sending reports there.
home=$(sed -n 's/^TELVIX_SOURCE_HOME:STRING=//p' "$build/CMakeCache.txt")
expected_sections="NAME SYNOPSIS DESCRIPTION OPTIONS EXIT STATUS ENVIRONMENT FILES SCREEN"
expected_sections+=" MESSAGES FAILURE REPORTS EXAMPLES REPORTING BUGS SEE ALSO"
dump_sections="NAME SYNOPSIS DESCRIPTION OPTIONS EXIT STATUS EXAMPLES REPORTING BUGS SEE ALSO"
check_sections() {  # page, the source home it was filled in with
  local want=$expected_sections got
  [ "$(basename "$1")" = telvix-dump.1 ] && want=$dump_sections
  [ -n "$2" ] || want=${want/ REPORTING BUGS/}
  got=$(grep '^\.SH ' "$1" | sed -e 's/^\.SH //' -e 's/"//g' | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "$1 has the sections \"$got\", expected \"$want\""
  if [ -n "$2" ]; then
    sed -n '/^REPORTING BUGS/,/^SEE ALSO/p' <<< "$(render "$1")" | grep -qF -- "<$2>" \
      || fail "$1 does not send bug reports to $2"
  elif grep -qiE 'report(ing)? bugs|source home' "$1"; then
    fail "$1 sends bug reports, but the build names no source home"
  fi
}
for page in "${pages[@]}"; do check_sections "$page" "$home"; done
for page in "${homed_pages[@]}"; do check_sections "$page" "$home_given"; done
for needed in DSZLOG TELVIX_DRIVES TERM "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d" "--dry-run" "--check"; do
  grep -qF -- "$needed" <<< "$rendered" || fail "telvix(1) does not mention $needed"
done

# --help and the page agree: every option that --help shows is explained
# under OPTIONS, and every exit status it lists under EXIT STATUS.
help=$("$1" --help)
options=$(sed -n '/^OPTIONS/,/^EXIT STATUS/p' <<< "$rendered")
statuses=$(sed -n '/^EXIT STATUS/,/^ENVIRONMENT/p' <<< "$rendered")
help_options=$(grep -oE -- '--[a-z][a-z-]+' <<< "$help" | sort -u)
[ -n "$help_options" ] || fail "--help shows no option"
for option in $help_options; do
  grep -qE -- "^ +$option( |$)" <<< "$options" || fail "telvix(1) OPTIONS does not explain $option"
done
help_statuses=$(sed -n '/^Exit status:/,/^$/p' <<< "$help" | grep -oE '^  [0-9]+ ' | tr -d ' ')
[ -n "$help_statuses" ] || fail "--help lists no exit status"
for status in $help_statuses; do
  grep -qE "^ +$status( |$)" <<< "$statuses" || fail "telvix(1) EXIT STATUS does not explain $status"
done

# The pages name the version they describe; it must be the program's own.
version=$("$telvix" --version | awk '{print $2}')
for page in "${pages[@]}"; do
  head -n 1 "$page" | grep -qF "\"TELVIX $version\"" \
    || fail "$(basename "$page") does not name version $version in its .TH line"
done

finish "manual pages: fine"
