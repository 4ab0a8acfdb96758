#!/usr/bin/env bash
# A caller that closes standard input, output or error (as some batch runners
# do): no file of the run gets one of those descriptors, so the screen never
# lands in a mailer file, and every mailer file is what the exit status says.
# The same when output or error goes to a pipe whose reader has gone.
# A network name of some 4,000 characters fills the screen's buffer while
# LASTCALL.1 is open; the lengths around it cover where that happens.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

mailer_files=(LASTCALL.1 OUTBOUND.HIS FD.LOG)
sums() { (cd "$scratch/mailer" && md5sum -- "${mailer_files[@]}"); }

# closed SET ARGUMENTS...: telvix in the mailer folder with the streams of SET
# (0, 1, 2 or all) closed, or (pipe1, pipe2, pipeboth) on descriptor 5, a
# pipe without a reader; the others to scratch files. Sets $status.
closed() {
  local set=$1
  shift
  status=0
  cd "$scratch/mailer"
  case $set in
    0) DSZLOG=DSZ.LOG "$telvix" "$@" <&- > ../out 2> ../err || status=$? ;;
    1) DSZLOG=DSZ.LOG "$telvix" "$@" >&- 2> ../err || status=$? ;;
    2) DSZLOG=DSZ.LOG "$telvix" "$@" > ../out 2>&- || status=$? ;;
    all) DSZLOG=DSZ.LOG "$telvix" "$@" <&- >&- 2>&- || status=$? ;;
    pipe1) DSZLOG=DSZ.LOG "$telvix" "$@" >&5 2> ../err || status=$? ;;
    pipe2) DSZLOG=DSZ.LOG "$telvix" "$@" > ../out 2>&5 || status=$? ;;
    pipeboth) DSZLOG=DSZ.LOG "$telvix" "$@" >&5 2>&5 || status=$? ;;
  esac
  cd - > /dev/null
}

# What the example call leaves, with every stream open.
fresh_mailer
(cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" HARBOUR B > /dev/null)
cp "$scratch/mailer/LASTCALL.1" "$scratch/lastcall.call"
history_size=$(stat -c %s "$scratch/mailer/OUTBOUND.HIS")
log_size=$(stat -c %s "$scratch/mailer/FD.LOG")
holds_call() {
  cmp -s "$scratch/mailer/LASTCALL.1" "$scratch/lastcall.call" \
    && [ "$(stat -c %s "$scratch/mailer/OUTBOUND.HIS")" = "$history_size" ] \
    && [ "$(stat -c %s "$scratch/mailer/FD.LOG")" = "$log_size" ]
}

long_name() { printf "%${1}s" "" | tr ' ' H; }
runs=0
for set in 0 1 2 all; do
  # The example call is recorded as with every stream open.
  fresh_mailer
  closed "$set" HARBOUR B
  what="HARBOUR B with stream $set closed"
  [ "$status" = 0 ] || fail "$what: exit status $status"
  holds_call || fail "$what: the mailer files do not hold the call"
  if grep -l "Searching for" "${mailer_files[@]/#/$scratch/mailer/}"; then
    fail "$what: the screen in a mailer file"
  fi

  # A long network name: whatever the status, a failure leaves every mailer
  # file as it was, and no file holds the screen.
  for length in $(seq 3900 5 4000); do
    fresh_mailer
    name=$(long_name "$length")
    printf '1\r\nFD.LOG\r\n1\r\n%s\r\nRelayNode\r\nharb\r\n' "$name" > "$scratch/mailer/TELVIX.DAT"
    before=$(sums)
    closed "$set" "$name" B
    runs=$((runs + 1))
    what="a name of $length characters with stream $set closed"
    case $status in
      0) ;;
      1 | 2 | 3 | 4) [ "$(sums)" = "$before" ] || fail "$what: status $status, but a file changed" ;;
      *) fail "$what: exit status $status" ;;
    esac
    if grep -l -e HHHHHHHH -e "Searching for" "${mailer_files[@]/#/$scratch/mailer/}"; then
      fail "$what: the screen in a mailer file"
    fi
    [ "$(stat -c %s "$scratch/mailer/LASTCALL.1")" = 224 ] || fail "$what: LASTCALL.1 is no longer 224 bytes"
  done
done

# --help and --version with standard output closed fail as documented: their
# text cannot be written.
for option in --help --version; do
  status=0
  "$telvix" "$option" >&- 2> "$scratch/err" || status=$?
  [ "$status" = 1 ] || fail "$option >&-: exit status $status, expected 1"
  grep -q "^telvix: cannot write to standard output" "$scratch/err" \
    || fail "$option >&-: $(cat "$scratch/err")"
done

# A pipe whose reader has gone (a pager quit, a script's reader ended): the
# writes to it fail, nothing ends the run, and the exit status is what the
# files say. A FIFO opened both ways, then for writing, then closed for
# reading gives such a pipe for certain.
mkfifo "$scratch/pipe"
exec 4<> "$scratch/pipe"
exec 5> "$scratch/pipe"
exec 4<&-
for streams in 1 2 both; do
  what="a recorded call with stream $streams on a pipe without a reader"
  fresh_mailer
  closed "pipe$streams" HARBOUR B
  [ "$status" = 0 ] || fail "$what: exit status $status, expected 0"
  holds_call || fail "$what: the mailer files do not hold the call"

  # A mailer log that cannot be written: the call is partly recorded (5),
  # and standard error has lines to tell.
  what="FD.LOG read-only with stream $streams on a pipe without a reader"
  fresh_mailer
  chmod a-w "$scratch/mailer/FD.LOG"
  closed "pipe$streams" HARBOUR B
  [ "$status" = 5 ] || fail "$what: exit status $status, expected 5"
  cmp -s "$scratch/mailer/LASTCALL.1" "$scratch/lastcall.call" || fail "$what: LASTCALL.1 differs"
  cmp -s "$scratch/mailer/FD.LOG" "$source_dir/examples/mailer/FD.LOG" || fail "$what: FD.LOG changed"
done
# A first run's notes on standard error, which has no reader.
fresh_mailer
rm "$scratch"/mailer/{LASTCALL.1,OUTBOUND.HIS,FD.LOG}
closed pipe2 HARBOUR B
[ "$status" = 0 ] || fail "a first run with its notes to a pipe without a reader: exit status $status"
[ "$(stat -c %s "$scratch/mailer/LASTCALL.1")" = 224 ] || fail "a first run: LASTCALL.1 not made"

# --help, --version and --check whose text cannot be written: status 1, and
# standard error says why.
fresh_mailer
for option in --help --version --check; do
  status=0
  (cd "$scratch/mailer" && DSZLOG=DSZ.LOG "$telvix" "$option" >&5 2> "$scratch/err") || status=$?
  [ "$status" = 1 ] || fail "$option to a pipe without a reader: exit status $status, expected 1"
  grep -qx "telvix: cannot write to standard output: Broken pipe" "$scratch/err" \
    || fail "$option to a pipe without a reader: $(cat "$scratch/err")"
done
exec 5>&-

finish "closed standard streams: fine ($runs runs with a long name)"
