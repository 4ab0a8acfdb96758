#!/usr/bin/env bash
# A run by root in a mailer folder that belongs to another user acts as that
# user, with the user's own groups as the account files give them: a link or
# a name that user planted leads only where that user may write, a folder's
# group the user is not in gives nothing, and files the run creates are that
# user's. A folder of root's is used as root. The test makes real accounts
# (a user, its primary group, one group it is a member of, one it is not)
# and removes them again, however it ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

[ "$(id -u)" = 0 ] || skip "root runs need root (to make accounts and give folders to them)"
for tool in useradd groupadd userdel groupdel; do
  command -v "$tool" > /dev/null || skip "$tool is missing, so no account can be made"
done

# Names of this run's own, so that tests at the same time never share one.
owner=tvo$$
member_group=tvm$$
other_group=tvx$$
# Only what this test made is removed: the user first, then its groups.
made_user=
made_groups=()
remove_accounts() {
  [ -z "$made_user" ] || userdel "$made_user" 2> /dev/null || true
  local group
  for group in "${made_groups[@]}"; do groupdel "$group" 2> /dev/null || true; done
}
at_exit remove_accounts
# A test stopped by a signal removes them too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for name in "$owner" "$member_group" "$other_group"; do
  if getent passwd "$name" > /dev/null || getent group "$name" > /dev/null; then
    fatal "an account or group $name exists already"
  fi
done
for group in "$member_group" "$other_group" "$owner"; do
  groupadd "$group"
  made_groups+=("$group")
done
useradd -M -d /nonexistent -s /usr/sbin/nologin -g "$owner" -G "$member_group" "$owner"
made_user=$owner
user=$(id -u "$owner")
group=$(id -g "$owner")
member_gid=$(getent group "$member_group" | cut -d: -f3)
other_gid=$(getent group "$other_group" | cut -d: -f3)
ids="user $user, group $group, supplementary group $member_gid"
running_as="telvix: running as the owner of the mailer folder: $ids"

# A file only root may write, where the user can reach it, under a name the
# DOS rule accepts from the host root.
private=$(mktemp -d /tmp/tvrXXXXX)
at_exit 'rm -rf "$private"'
chmod 755 "$scratch" "$private"
secret=$private/SECRET.LOG

sums() { (cd "$mailer" && md5sum -- *); }
owners() { (cd "$mailer" && stat -c '%n %u:%g' -- *); }

# users_mailer [FILES...]: the example folder, given to the user; only the
# FILES when they are named.
mailer=$scratch/mailer
users_mailer() {
  mailer=$scratch/mailer
  fresh_mailer
  if [ $# -gt 0 ]; then
    (cd "$mailer" && for file in *; do
      case " $* " in *" $file "*) ;; *) rm "$file" ;; esac
    done)
  fi
  chown -hR "$user:$group" "$mailer"
}

# call [ARGUMENTS...]: telvix HARBOUR B (or the ARGUMENTS) in $mailer, as
# root; sets $status, leaves out and err in the scratch folder.
call() {
  status=0
  [ $# -gt 0 ] || set -- HARBOUR B
  (cd "$mailer" && DSZLOG=DSZ.LOG "$telvix" "$@" > "$scratch/out" 2> "$scratch/err") || status=$?
}
last_line() { tail -n 1 "$scratch/out" | tr -d '\r'; }
# The mailer log of TELVIX.DAT in $mailer becomes NAME.
log_named() {
  NAME=$1 awk 'NR == 2 { printf "%s\r\n", ENVIRON["NAME"]; next } { print }' "$mailer/TELVIX.DAT" \
    > "$scratch/TELVIX.DAT"
  cat "$scratch/TELVIX.DAT" > "$mailer/TELVIX.DAT"
}

# A link the user planted to the root-only file, as the mailer log or as
# LASTCALL.1: the kernel refuses it to the user, so the run fails in that
# file's section and the root-only file keeps its bytes.
for planted in "FD.LOG 300" "LASTCALL.1 100"; do
  read -r file section <<< "$planted"
  users_mailer
  cp "$source_dir/examples/mailer/$file" "$secret"
  chmod 644 "$secret"
  secret_sum=$(md5sum < "$secret")
  ln -sf "$secret" "$mailer/$file"
  chown -h "$user:$group" "$mailer/$file"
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
log_named "$secret"
call
[ "$status" = 5 ] || fail "a host path as the mailer log: exit status $status, expected 5"
[ "$(last_line)" = "Other ERROR % 75  at  300 " ] || fail "a host path as the mailer log: $(last_line)"
[ "$(md5sum < "$secret")" = "$secret_sum" ] || fail "a host path as the mailer log: the root-only file changed"

# Groups. A user can make a folder of a group it is not in: mkdir inside a
# set-group-id folder of that group that everyone may write. The run takes
# the owner's own groups, not the folder's: a log in a folder and file of
# that group stays as it was (error 75 at 300), one of a group the owner is
# a member of is written.
shared=$scratch/shared
mkdir "$shared"
chown "0:$other_gid" "$shared"
chmod 2777 "$shared"
setpriv --reuid="$user" --regid="$group" --init-groups mkdir "$shared/mailer"
[ "$(stat -c %u:%g "$shared/mailer")" = "$user:$other_gid" ] \
  || fatal "the user's folder is $(stat -c %u:%g "$shared/mailer"), not of group $other_gid"
cp "$source_dir"/examples/mailer/* "$shared/mailer/"
chown -R "$user:$group" "$shared/mailer"/*
for folder in "GDIR $other_gid 2775" "FDIR $member_gid 2770"; do
  read -r name gid mode <<< "$folder"
  mkdir "$shared/$name"
  chown "0:$gid" "$shared/$name"
  chmod "$mode" "$shared/$name"
  cp "$source_dir/examples/mailer/FD.LOG" "$shared/$name/LOG.TXT"
  chown "0:$gid" "$shared/$name/LOG.TXT"
  chmod 660 "$shared/$name/LOG.TXT"
done
mailer=$shared/mailer
log_named '..\GDIR\LOG.TXT'
call
what="a mailer log of the folder's group, which the owner is not in"
[ "$status" = 5 ] || fail "$what: exit status $status, expected 5"
[ "$(last_line)" = "Other ERROR % 75  at  300 " ] || fail "$what: last line \"$(last_line)\""
cmp -s "$shared/GDIR/LOG.TXT" "$source_dir/examples/mailer/FD.LOG" || fail "$what: the log changed"
grep -qx "$running_as" "$scratch/err" || fail "$what: standard error: $(cat "$scratch/err")"
log_named '..\FDIR\LOG.TXT'
call
what="a mailer log of a group the owner is a member of"
[ "$status" = 0 ] || fail "$what: exit status $status: $(last_line)"
[ "$(stat -c %s "$shared/FDIR/LOG.TXT")" -gt "$(stat -c %s "$source_dir/examples/mailer/FD.LOG")" ] \
  || fail "$what: the log was not written"
mailer=$scratch/mailer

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
  [ "$(stat -c %u:%g "$mailer/$file")" = "$user:$group" ] \
    || fail "a first run created $file as $(stat -c %u:%g "$mailer/$file")"
done
before=$(sums)
call --dry-run HARBOUR B
[ "$status" = 0 ] || fail "a dry run in the user's folder: exit status $status"
[ "$(head -n 1 "$scratch/err")" = "$running_as" ] || fail "a dry run: $(head -n 1 "$scratch/err")"
[ "$(sums)" = "$before" ] || fail "the dry run changed a file"
call
[ "$status" = 0 ] || fail "a second run in the user's folder: exit status $status: $(last_line)"
[ "$(sums)" != "$before" ] || fail "a second run in the user's folder changed nothing"
[ "$(owners | grep -vc " $user:$group\$")" = 0 ] || fail "files not the user's: $(owners)"

# A folder of the user's in root's group: root's group is not taken either.
users_mailer
chgrp 0 "$mailer"
call
[ "$status" = 0 ] || fail "a folder in root's group: exit status $status: $(last_line)"
grep -qx "$running_as" "$scratch/err" || fail "a folder in root's group: $(cat "$scratch/err")"

# An owner the account files do not know (an account kept only in a
# directory service) is refused before any file is opened.
stranger=47000
while getent passwd "$stranger" > /dev/null; do stranger=$((stranger + 1)); done
users_mailer
chown -R "$stranger:$stranger" "$mailer"
before=$(sums)
call
[ "$status" = 1 ] || fail "an owner without an account: exit status $status, expected 1"
grep -qx "telvix: the mailer folder's owner, user $stranger, has no entry in /etc/passwd (an account kept only in a directory service is not seen); run TELVIX as the mailer's user" \
  "$scratch/err" || fail "an owner without an account: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "an owner without an account: something on the screen"
[ "$(sums)" = "$before" ] || fail "an owner without an account: a file changed"

# Root that may not change its ids (no CAP_SETUID or CAP_SETGID) cannot act
# as the user, and says so before any file is opened.
if setpriv --bounding-set -setuid,-setgid --inh-caps -all true 2> /dev/null; then
  users_mailer
  before=$(sums)
  status=0
  (cd "$mailer" && DSZLOG=DSZ.LOG setpriv --bounding-set -setuid,-setgid --inh-caps -all \
    "$telvix" HARBOUR B > ../out 2> ../err) || status=$?
  [ "$status" = 1 ] || fail "root without CAP_SETUID: exit status $status, expected 1"
  grep -qx "telvix: cannot take the ids of the mailer folder's owner ($ids): Operation not permitted" \
    "$scratch/err" || fail "root without CAP_SETUID: $(cat "$scratch/err")"
  [ "$(sums)" = "$before" ] || fail "root without CAP_SETUID: a file changed"
else
  echo "root without CAP_SETUID: skipped, setpriv cannot drop the capabilities here"
fi

# A folder of root's is used as root, as always, and nothing is said.
fresh_mailer
rm "$mailer"/{LASTCALL.1,OUTBOUND.HIS,FD.LOG}
call --quiet HARBOUR B
[ "$status" = 0 ] || fail "root's folder: exit status $status: $(last_line)"
[ ! -s "$scratch/err" ] || fail "root's folder: standard error: $(cat "$scratch/err")"
[ "$(owners | grep -vc ' 0:0$')" = 0 ] || fail "root's folder: files not root's: $(owners)"

finish "root runs: fine"
