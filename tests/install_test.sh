#!/usr/bin/env bash
# `make install` into a scratch root (DESTDIR) under a chosen prefix, then
# the installed telvix records a call on a copy of the installed example
# folder, and the installed manual page shows; `make uninstall` then removes
# exactly what the install put there, and only for its own PREFIX and DESTDIR.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

# What `make install` and `make uninstall` run, on this build folder.
install_tree() {  # install|uninstall, prefix
  DESTDIR="$scratch/root" cmake -DACTION="$1" -DBUILD_DIR="$build" -DPREFIX="$2" \
    -P "$source_dir/cmake/InstallTree.cmake" > "$scratch/$1.log" 2>&1
}

# The root already holds a folder of the prefix and a file of someone else's;
# both must outlive the uninstall.
mkdir -p "$scratch/root/opt/telvix-test/share/man" "$scratch/root/opt/telvix-test/bin"
echo "not ours" > "$scratch/root/opt/telvix-test/bin/other"
before_install=$(cd "$scratch/root" && find . | sort)

prefix=/opt/telvix-test
if ! install_tree install "$prefix"; then
  cat "$scratch/install.log"
  fatal "make install (are telvix, telvix-dump and telvix-docs built?)"
fi
# A second install under another prefix, which the first uninstall must not touch.
install_tree install /usr/local || fail "make install under /usr/local: $(cat "$scratch/install.log")"
installed=$scratch/root$prefix

# Exactly these files, and all of them under DESTDIR and the prefix.
expected=$( (printf '%s\n' bin/telvix bin/telvix-dump bin/other share/man/man1/telvix.1.gz \
  share/man/man1/telvix-dump.1.gz share/doc/telvix/README.md share/doc/telvix/LICENSE \
  share/doc/telvix/CHANGELOG.md
  cd "$source_dir/examples/mailer" && find . -type f | sed 's|^\./|share/doc/telvix/examples/mailer/|') \
  | sort)
actual=$(cd "$scratch/root" && find . -type f ! -path './usr/local/*' | sed "s|^\./${prefix#/}/||" | sort)
[ "$expected" = "$actual" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
for program in telvix telvix-dump; do
  [ -x "$installed/bin/$program" ] || fail "$program is not installed as an executable"
done
for page in telvix.1 telvix-dump.1; do
  gzip -dc "$installed/share/man/man1/$page.gz" | cmp -s "$(dirname "$telvix")/$page" - \
    || fail "the installed $page.gz is not the configured $page"
done

# --help and --version exit 0, and in a mailer folder change nothing.
fresh_mailer "$scratch/call" "$installed/share/doc/telvix/examples/mailer"
cd "$scratch/call"
sums() { md5sum ./* | sort; }
before=$(sums)
for argument in --help --version; do
  status=0
  DSZLOG=DSZ.LOG PATH="$installed/bin:$PATH" telvix "$argument" > "$scratch/out.txt" || status=$?
  [ "$status" -eq 0 ] || fail "telvix $argument: exit status $status"
  [ "$(sums)" = "$before" ] || fail "telvix $argument changed the mailer folder"
done
grep -q "^telvix [0-9][0-9.]*$" "$scratch/out.txt" || fail "telvix --version: $(cat "$scratch/out.txt")"

# A real call with the installed executable.
history_size=$(stat -c %s OUTBOUND.HIS)
log_size=$(stat -c %s FD.LOG)
status=0
DSZLOG=DSZ.LOG "$installed/bin/telvix" HARBOUR B > "$scratch/screen.txt" || status=$?
[ "$status" -eq 0 ] || fail "telvix HARBOUR B: exit status $status:"$'\n'"$(tr -d '\r' < "$scratch/screen.txt")"
grep -q "^Adding call to HARBOUR via RELAYNODE" <(tr -d '\0\r' < "$scratch/screen.txt") \
  || fail "the call did not show its adding-call line"
original=$installed/share/doc/telvix/examples/mailer
cmp -s LASTCALL.1 "$original/LASTCALL.1" && fail "LASTCALL.1 is unchanged"
[ "$(stat -c %s LASTCALL.1)" -eq 224 ] || fail "LASTCALL.1 is no longer 224 bytes"
[ "$(stat -c %s OUTBOUND.HIS)" -eq $((history_size + 102)) ] || fail "OUTBOUND.HIS did not grow by one record"
cmp -s -n "$history_size" OUTBOUND.HIS "$original/OUTBOUND.HIS" || fail "the old history records changed"
[ "$(stat -c %s FD.LOG)" -gt "$log_size" ] || fail "FD.LOG did not grow"
cmp -s TELVIX.DAT "$original/TELVIX.DAT" && cmp -s DSZ.LOG "$original/DSZ.LOG" \
  || fail "the call changed TELVIX.DAT or DSZ.LOG"

# The manual page, found by its file and by its name under the prefix.
page=$installed/share/man/man1/telvix.1.gz
if command -v man > /dev/null; then
  shown=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2> "$scratch/man.err") || fail "man -l: $(cat "$scratch/man.err")"
  by_name=$(MANPAGER=cat MANWIDTH=80 man -M "$installed/share/man" telvix-dump 2> "$scratch/man.err") \
    || fail "man -M ... telvix-dump: $(cat "$scratch/man.err")"
  grep -qE "telvix-dump +- +show" <<< "$(col -bx <<< "$by_name")" || fail "man telvix-dump shows: $by_name"
else
  shown=$(gzip -dc "$page" | groff -man -Tascii)
fi
shown=$(col -bx <<< "$shown")
for needed in "TELVIX(1)" SYNOPSIS "telvix [--quiet] [--only files] network D|U|B" "EXIT STATUS" "FAILURE REPORTS"; do
  grep -qF -- "$needed" <<< "$shown" || fail "the installed page lacks '$needed'"
done

# Uninstalling the first prefix leaves the second install and what was there
# before; uninstalling the second leaves the root as it was before both.
cd "$scratch"
under_usr_local=$(cd "$scratch/root/usr/local" && find . | sort)
install_tree uninstall "$prefix" || fail "make uninstall: $(cat "$scratch/uninstall.log")"
left=$(cd "$scratch/root" && find . ! -path './usr*' | sort)
[ "$left" = "$before_install" ] \
  || fail "make uninstall left or took:"$'\n'"$(diff <(echo "$before_install") <(echo "$left"))"
[ "$(cd "$scratch/root/usr/local" && find . | sort)" = "$under_usr_local" ] \
  || fail "uninstalling $prefix changed the install under /usr/local"
install_tree uninstall /usr/local || fail "make uninstall of /usr/local: $(cat "$scratch/uninstall.log")"
[ "$(cd "$scratch/root" && find . | sort)" = "$before_install" ] \
  || fail "after both uninstalls the root holds:"$'\n'"$(cd "$scratch/root" && find . | sort)"
if install_tree uninstall "$prefix"; then
  fail "a second make uninstall of $prefix succeeded"
fi
grep -q "No install into $scratch/root$prefix is recorded" "$scratch/uninstall.log" \
  || fail "a second make uninstall says: $(cat "$scratch/uninstall.log")"

finish "install: fine"
