#!/usr/bin/env bash
# The Debian package: cpack builds it into a scratch folder, its control
# fields and contents are checked, lintian finds no error and no warning in
# it, and the executable unpacked from it runs a real call on the example
# folder it carries.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
need_programs cpack dpkg-deb lintian

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fatal "cpack -G DEB"
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fatal "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

control() { dpkg-deb -f "$deb" "$1"; }
version=$("$telvix" --version | sed 's/^telvix //')
[ "$(control Package)" = telvix ] || fail "Package: $(control Package)"
[ "$(control Version)" = "$version" ] || fail "Version $(control Version), telvix --version says $version"
[ "$(control Section)" = utils ] || fail "Section: $(control Section)"
[ -n "$(control Maintainer)" ] || fail "no Maintainer"
[ -n "$(control Description)" ] || fail "no Description"
if command -v dpkg > /dev/null; then
  [ "$(control Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(control Architecture)"
fi
[ "$(basename "$deb")" = "telvix_${version}_$(control Architecture).deb" ] || fail "file name $(basename "$deb")"

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/telvix ./usr/bin/telvix-dump ./usr/share/man/man1/telvix.1.gz \
  ./usr/share/man/man1/telvix-dump.1.gz ./usr/share/doc/telvix/README.md \
  ./usr/share/doc/telvix/copyright ./usr/share/doc/telvix/changelog.gz \
  ./usr/share/doc/telvix/examples/mailer/TELVIX.DAT; do
  grep -qE " $path\$" <<< "$listing" || fail "the package lacks $path"
done
# The upstream license and history travel as copyright and changelog.gz.
for path in ./usr/share/doc/telvix/LICENSE ./usr/share/doc/telvix/CHANGELOG.md; do
  grep -qE " $path\$" <<< "$listing" && fail "the package carries $path"
done
grep -vq " root/root " <<< "$listing" && fail "files not owned by root:"$'\n'"$(grep -v ' root/root ' <<< "$listing")"

# No error and no warning; information and pedantic tags aside.
lintian --allow-root --fail-on error,warning "$deb" > "$scratch/lintian.txt" 2>&1 \
  || fail "lintian:"$'\n'"$(cat "$scratch/lintian.txt")"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# The manual pages send bug reports only where the build named a source home.
home=$(sed -n 's/^TELVIX_SOURCE_HOME:STRING=//p' "$build/CMakeCache.txt")
for page in telvix.1 telvix-dump.1; do
  text=$(gzip -dc "$root/usr/share/man/man1/$page.gz")
  if [ -n "$home" ]; then
    grep -qF -- "$home" <<< "$text" || fail "the packaged $page does not name the source home $home"
  elif grep -qE '^\.SH "?REPORTING BUGS|@' <<< "$text"; then
    fail "the packaged $page sends bug reports, but the build names no source home"
  fi
done
# The history's newest entry is the package's version; the copyright file is
# in the machine-readable format and carries the license.
changelog_head=$(gzip -dc "$root/usr/share/doc/telvix/changelog.gz" | head -n 1)
[ "$changelog_head" = "telvix ($version) unstable; urgency=medium" ] \
  || fail "changelog.gz begins: $changelog_head"
copyright=$root/usr/share/doc/telvix/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  || fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "copyright names no Expat (MIT) license"
grep -qF ' THE SOFTWARE IS PROVIDED "AS IS"' "$copyright" || fail "copyright lacks the license text"
# A package without Depends must carry executables that need no shared library.
if [ -z "$(control Depends)" ]; then
  for program in telvix telvix-dump; do
    if ldd "$root/usr/bin/$program" > /dev/null 2>&1; then
      fail "$program is linked dynamically, but the package has no Depends"
    fi
  done
fi
# Static programs: the lintian override says why. Dynamic ones: Depends names
# the C library's package, and no override is carried.
override=" ./usr/share/lintian/overrides/telvix\$"
if ldd "$build/telvix" > /dev/null 2>&1; then
  grep -qE '(^|, )libc6( |,|$)' <<< "$(control Depends)" \
    || fail "telvix is linked dynamically, but Depends is: $(control Depends)"
  grep -qE "$override" <<< "$listing" && fail "a dynamically linked package carries the static-link override"
else
  grep -qE "$override" <<< "$listing" || fail "the package lacks the lintian override of its static programs"
fi

[ "$("$root/usr/bin/telvix" --version)" = "telvix $version" ] || fail "unpacked telvix --version"
[ "$("$root/usr/bin/telvix-dump" --version)" = "telvix-dump $version" ] || fail "unpacked telvix-dump --version"

fresh_mailer "$scratch/call" "$root/usr/share/doc/telvix/examples/mailer"
cd "$scratch/call"
status=0
DSZLOG=DSZ.LOG "$root/usr/bin/telvix" HARBOUR B > "$scratch/screen.txt" || status=$?
[ "$status" -eq 0 ] || fail "unpacked telvix HARBOUR B: exit status $status"
original=$root/usr/share/doc/telvix/examples/mailer
cmp -s LASTCALL.1 "$original/LASTCALL.1" && fail "LASTCALL.1 is unchanged"
[ "$(stat -c %s OUTBOUND.HIS)" -eq $(($(stat -c %s "$original/OUTBOUND.HIS") + 102)) ] \
  || fail "OUTBOUND.HIS did not grow by one record"
"$root/usr/bin/telvix-dump" OUTBOUND.HIS | grep -q '"HARBOUR"' || fail "unpacked telvix-dump"

finish "package: fine"
