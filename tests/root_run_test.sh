#!/usr/bin/env bash
# A run by root in a mailer folder that belongs to another user acts as that
# user: a link or a name that user planted leads only where that user may
# write, and files the run creates are that user's. A folder of root's is
# used as root. Users are numeric ids given with chown; no account is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

[ "$(id -u)" = 0 ] || skip "root runs need root (to give folders to another user)"

user=1234
running_as="telvix: running as user $user, group $user, the owner of the mailer folder"
# A file only root may write, where the user can reach it, under a name the
# DOS rule accepts from the host root.
private=$(mktemp -d /tmp/tvrXXXXX)
at_exit 'rm -rf "$private"'
chmod 755 "$scratch" "$private"
secret=$private/SECRET.LOG

sums() { (cd "$scratch/mailer" && md5sum -- *); }
owners() { (cd "$scratch/mailer" && stat -c '%n %u:%g' -- *); }

# users_mailer [FILES...]: the example folder, given to the user; only the
# FILES when they are named.
users_mailer() {
  fresh_mailer
  if [ $# -gt 0 ]; then
    (cd "$scratch/mailer" && for file in *; do
      case " $* " in *" $file "*) ;; *) rm "$file" ;; esac
    done)
  fi
  chown -hR "$user:$user" "$scratch/mailer"
}

# call [ARGUMENTS...]: telvix HARBOUR B (or the ARGUMENTS) in the folder, as
# root; sets $status, leaves out and err.
call() {
  status=0
  [ $# -gt 0 ] || set -- HARBOUR B
  (cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" "$@" > ../out 2> ../err) || status=$?
}
last_line() { tail -n 1 "$scratch/out" | tr -d '\r'; }

# A link the user planted to the root-only file, as the mailer log or as
# LASTCALL.1: the kernel refuses it to the user, so the run fails in that
# file's section and the root-only file keeps its bytes.
for planted in "FD.LOG 300" "LASTCALL.1 100"; do
  read -r file section <<< "$planted"
  users_mailer
  cp "$source_dir/examples/mailer/$file" "$secret"
  chmod 644 "$secret"
  secret_sum=$(md5sum < "$secret")
  ln -sf "$secret" "$scratch/mailer/$file"
  chown -h "$user:$user" "$scratch/mailer/$file"
  before=$(sums)
  call
  what="$file a link to a root-only file"
  # 5 where LASTCALL.1 and OUTBOUND.HIS already hold the call.
  want=1
  [ "$section" = 300 ] && want=5
  [ "$status" = "$want" ] || fail "$what: exit status $status, expected $want"
  [ "$(last_line)" = "Other ERROR % 75  at  $section " ] || fail "$what: last line \"$(last_line)\""
  [ "$(md5sum < "$secret")" = "$secret_sum" ] || fail "$what: the root-only file changed"
  grep -qx "$running_as" "$scratch/err" || fail "$what: standard error: $(cat "$scratch/err")"
  if [ "$file" = LASTCALL.1 ]; then
    [ "$(sums)" = "$before" ] || fail "$what: a mailer file changed"
  fi
done

# A host path in TELVIX.DAT as the mailer log: refused the same way.
users_mailer
cp "$source_dir/examples/mailer/FD.LOG" "$secret"
secret_sum=$(md5sum < "$secret")
sed -i "2s|.*|$secret\r|" "$scratch/mailer/TELVIX.DAT"
call
[ "$status" = 5 ] || fail "a host path as the mailer log: exit status $status, expected 5"
[ "$(last_line)" = "Other ERROR % 75  at  300 " ] || fail "a host path as the mailer log: $(last_line)"
[ "$(md5sum < "$secret")" = "$secret_sum" ] || fail "a host path as the mailer log: the root-only file changed"

# A first run in the user's folder creates the mailer's files as the user's;
# a run on them updates them, and they stay the user's. The dry run, too,
# says whose ids it runs with.
users_mailer TELVIX.DAT DSZ.LOG
call
[ "$status" = 0 ] || fail "a first run in the user's folder: exit status $status: $(last_line)"
# Beside the notes on the files it created.
[ "$(grep -v '^telvix: note: .* did not exist: the call creates it' "$scratch/err")" = "$running_as" ] \
  || fail "a first run: standard error: $(cat "$scratch/err")"
for file in LASTCALL.1 OUTBOUND.HIS FD.LOG; do
  [ "$(stat -c %u:%g "$scratch/mailer/$file")" = "$user:$user" ] \
    || fail "a first run created $file as $(stat -c %u:%g "$scratch/mailer/$file")"
done
before=$(sums)
call --dry-run HARBOUR B
[ "$status" = 0 ] || fail "a dry run in the user's folder: exit status $status"
[ "$(head -n 1 "$scratch/err")" = "$running_as" ] || fail "a dry run: $(head -n 1 "$scratch/err")"
[ "$(sums)" = "$before" ] || fail "the dry run changed a file"
call
[ "$status" = 0 ] || fail "a second run in the user's folder: exit status $status: $(last_line)"
[ "$(sums)" != "$before" ] || fail "a second run in the user's folder changed nothing"
[ "$(owners | grep -vc " $user:$user\$")" = 0 ] || fail "files not the user's: $(owners)"

# A folder of the user's in root's group is refused before any file is opened.
users_mailer
chgrp 0 "$scratch/mailer"
before=$(sums)
call
[ "$status" = 1 ] || fail "a folder in root's group: exit status $status, expected 1"
grep -qx "telvix: the mailer folder belongs to user $user but to root's group 0, which would keep root's group rights; give it the mailer user's group, or run as user $user" \
  "$scratch/err" || fail "a folder in root's group: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "a folder in root's group: something on the screen"
[ "$(sums)" = "$before" ] || fail "a folder in root's group: a file changed"

# Root that may not change its ids (no CAP_SETUID or CAP_SETGID) cannot act
# as the user, and says so before any file is opened.
if setpriv --bounding-set -setuid,-setgid --inh-caps -all true 2> /dev/null; then
  users_mailer
  before=$(sums)
  status=0
  (cd "$scratch/mailer" && DSZLOG=DSZ.LOG setpriv --bounding-set -setuid,-setgid --inh-caps -all \
    "$telvix" HARBOUR B > ../out 2> ../err) || status=$?
  [ "$status" = 1 ] || fail "root without CAP_SETUID: exit status $status, expected 1"
  grep -qx "telvix: cannot take the ids of the mailer folder's owner (user $user, group $user): Operation not permitted" \
    "$scratch/err" || fail "root without CAP_SETUID: $(cat "$scratch/err")"
  [ "$(sums)" = "$before" ] || fail "root without CAP_SETUID: a file changed"
else
  echo "root without CAP_SETUID: skipped, setpriv cannot drop the capabilities here"
fi

# A folder of root's is used as root, as always, and nothing is said.
fresh_mailer
rm "$scratch"/mailer/{LASTCALL.1,OUTBOUND.HIS,FD.LOG}
call --quiet HARBOUR B
[ "$status" = 0 ] || fail "root's folder: exit status $status: $(last_line)"
[ ! -s "$scratch/err" ] || fail "root's folder: standard error: $(cat "$scratch/err")"
[ "$(owners | grep -vc ' 0:0$')" = 0 ] || fail "root's folder: files not root's: $(owners)"

finish "root runs: fine"
