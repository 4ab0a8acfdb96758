#!/usr/bin/env bash
# The mailer under DOSBox and TELVIX on the host see the same files. Small DOS
# programs of our own (tests/dosbox/*.asm, INT 21h only) write the call's
# transfer lines to a new log and leave the call's note inside DOSBox; TELVIX records the
# call on the host through TELVIX_DRIVES; another DOS program reads LASTCALL.1,
# OUTBOUND.HIS and the mailer log back by their DOS names. What DOS reads must
# be what TELVIX writes for the same call in a plain Linux folder (the clock
# aside). The cases: existing mailer files, a first run, a history kept only
# under a longer host name, a mailer log in two letter cases, and the README's
# DOSBox setup run as written on a mailer folder made inside DOSBox.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
for tool in dosbox nasm; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (Debian packages dosbox and nasm)"
done
examples=$source_dir/examples/mailer
export LC_ALL=C
# No window and no sound; DOSBox keeps nothing in the real home folder.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$scratch/home
mkdir -p "$scratch/home" "$scratch/bin" "$scratch/programs"

# The DOS programs, assembled for this run.
for program in append readback; do
  nasm -f bin -I "$source_dir/tests/dosbox/" -o "$scratch/programs/${program^^}.COM" \
    "$source_dir/tests/dosbox/$program.asm"
done

# `dosbox` and `telvix` as the README's script finds them on the PATH: DOSBox
# with a time limit on each start and its output kept, the TELVIX under test.
cat > "$scratch/bin/dosbox" <<EOF
#!/bin/sh
status=0
timeout 60 $(command -v dosbox) "\$@" >> "$scratch/dosbox.out" 2>&1 || status=\$?
echo "\$status" >> "$scratch/dosbox.starts"
exit "\$status"
EOF
chmod +x "$scratch/bin/dosbox"
ln -s "$(realpath "$telvix")" "$scratch/bin/telvix"
export PATH=$scratch/bin:$PATH
: > "$scratch/dosbox.starts"

cat > "$scratch/headless.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[midi]
mpu401=none
mididevice=none
[dos]
ems=false
xms=false
EOF

# Whether the last DOSBox start ended by itself, in time; and what the DOS
# programs reported (C:\TEST\DOS.ERR), which must be nothing.
check_dosbox_start() {  # what, drive folder
  local status
  status=$(tail -n 1 "$scratch/dosbox.starts")
  if [ "$status" != 0 ]; then
    fail "$1: DOSBox ended with status $status (124: killed after 60 s); its output:"
    tail -n 20 "$scratch/dosbox.out"
  fi
  if [ -s "$2/TEST/DOS.ERR" ]; then
    fail "$1: the DOS programs reported: $(tr -d '\r' < "$2/TEST/DOS.ERR")"
  fi
  rm -f "$2/TEST/DOS.ERR"
}

# Runs DOS commands in DOSBox, drive C being the folder given, from a batch
# file C:\TEST\STEPS.BAT; each command's output goes to C:\TEST\DOS.ERR.
dos_steps() {  # what, drive folder, DOS commands...
  local what=$1 drive=$2
  shift 2
  {
    echo '@echo off'
    for step in "$@"; do echo "$step >> C:\\TEST\\DOS.ERR"; done
  } | sed 's/$/\r/' > "$drive/TEST/STEPS.BAT"
  {
    cat "$scratch/headless.conf"
    printf '[autoexec]\nmount c %s\nc:\ncall C:\\TEST\\STEPS.BAT\nexit\n' "$drive"
  } > "$scratch/steps.conf"
  dosbox -conf "$scratch/steps.conf" || true
  check_dosbox_start "$what" "$drive"
}

# The call's transfer lines, which the DOS side writes to a log of its own:
# each call's log holds that call's transfers only.
call_lines=('Z  51200 19200 bps 1650 cps   0 errors     0  1024 C:\PKT\HARB.QWK 1235'
  'Z  2048 19200 bps 1229 cps   0 errors     0  1024 C:\PKT\HARB.REP 1236')
mailer_files=('C:\FD\LASTCALL.1=LASTCALL.1' 'C:\FD\OUTBOUND.HIS=OUTBOUND.HIS' 'C:\FD\FD.LOG=FD.LOG')

# A case's folders: bbs/drive_c, drive C, with C:\TEST (the DOS programs and
# the files to copy in), and reference, a plain Linux folder for the same call.
# Sets `steps` to the DOS commands that make C:\FD inside DOSBox and copy
# TELVIX.DAT and the mailer files named into it; the reference folder's
# transfer log is the call's lines.
prepare() {  # folder, mailer files to start with...
  local dir=$1
  shift
  mkdir -p "$dir/bbs/drive_c/TEST" "$dir/reference"
  cp "$scratch"/programs/*.COM "$dir/bbs/drive_c/TEST/"
  printf '%s\r\n' "${call_lines[@]}" > "$dir/bbs/drive_c/TEST/LINE.TXT"
  printf 'HARBOUR B\r\n' > "$dir/bbs/drive_c/TEST/NOTE.TXT"
  steps=('MD C:\FD')
  for name in TELVIX.DAT "$@"; do
    cp "$examples/$name" "$dir/bbs/drive_c/TEST/$name"
    cp "$examples/$name" "$dir/reference/$name"
    steps+=("C:\\TEST\\APPEND C:\\TEST\\$name C:\\FD\\$name")
  done
  cp "$dir/bbs/drive_c/TEST/LINE.TXT" "$dir/reference/DSZ.LOG"
}

# The mailer folder made inside DOSBox, and the call noted there: the
# transfer lines written to the log, the note left.
dos_call() {  # what, folder, mailer files to start with...
  local what=$1 dir=$2
  shift 2
  prepare "$dir" "$@"
  dos_steps "$what: the call" "$dir/bbs/drive_c" "${steps[@]}" \
    'C:\TEST\APPEND C:\TEST\LINE.TXT C:\FD\DSZ.LOG' \
    'C:\TEST\APPEND C:\TEST\NOTE.TXT C:\FD\QWKCALL.NOT'
}

# The call in the plain Linux folder: what the mailer's files must hold.
reference_call() {  # folder
  local status=0
  (cd "$1/reference" && DSZLOG=DSZ.LOG telvix HARBOUR B > screen.txt) || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$1: the reference call ended with $status: $(tr -d '\r' < "$1/reference/screen.txt")"
  fi
}

# The call that the DOS side noted, recorded by TELVIX on the host; sets
# `status`, and leaves the screen and standard error in the case's folder.
host_call() {  # folder
  local dir=$1
  status=0
  # shellcheck disable=SC2046  # the note's words are the command line
  (cd "$dir/bbs/drive_c/FD" && TELVIX_DRIVES="C=$dir/bbs/drive_c" DSZLOG='C:\FD\DSZ.LOG' \
    telvix $(tr -d '\r' < QWKCALL.NOT) > "$dir/screen.txt" 2> "$dir/stderr.txt") || status=$?
}

# Blanks the call's clock where a read-back holds it: the time of the log line
# that starts the call, and the date and time (the first 12 bytes) of the
# history record at `offset`.
mask_clock() {  # file, offset
  head -c 12 /dev/zero | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
  sed -i 's/^Q [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  HARBOUR/Q --:--:--  HARBOUR/' "$1"
}

# What DOS read (READBACK's output: for each name a line "== NAME", then the
# bytes) against the reference files, each pair given as "NAME=file"; the
# clock blanked in both.
compare_readback() {  # what, folder, read-back file, NAME=file...
  local what=$1 dir=$2 read=$3
  shift 3
  if [ ! -f "$read" ]; then
    fail "$what: DOS wrote no read-back"
    return 0
  fi
  local expected=$dir/expected.out actual=$dir/read.out offset=0 pair
  : > "$expected"
  for pair in "$@"; do
    printf '== %s\r\n' "${pair%%=*}" >> "$expected"
    if [ "${pair%%=*}" = 'C:\FD\OUTBOUND.HIS' ]; then
      offset=$(($(stat -c %s "$expected") + $(stat -c %s "$dir/reference/${pair#*=}") - 102))
    fi
    cat "$dir/reference/${pair#*=}" >> "$expected"
  done
  cp "$read" "$actual"
  mask_clock "$expected" "$offset"
  if [ "$(stat -c %s "$actual")" -eq "$(stat -c %s "$expected")" ]; then
    mask_clock "$actual" "$offset"
  fi
  if ! cmp -s "$expected" "$actual"; then
    fail "$what: DOS read other bytes than TELVIX writes for the call (< expected, > read by DOS):"
    diff <(od -Ad -c "$expected") <(od -Ad -c "$actual") | head -n 40 || true
  fi
}

# The call recorded on the host, then the mailer's files (and the further
# names given) read back inside DOSBox.
record_and_read() {  # what, folder, further NAME=file...
  local what=$1 dir=$2
  shift 2
  local drive=$dir/bbs/drive_c names=() pair
  reference_call "$dir"
  host_call "$dir"
  if [ "$status" -ne 0 ]; then
    fail "$what: TELVIX ended with $status: $(tr -d '\r' < "$dir/screen.txt" | tail -n 1)"
  fi
  # Notes aside (the example log holds earlier calls, a first run creates
  # files), nothing is told.
  if grep -qv '^telvix: note: ' "$dir/stderr.txt"; then
    fail "$what: TELVIX wrote on standard error: $(cat "$dir/stderr.txt")"
  fi
  for pair in "${mailer_files[@]}" "$@"; do names+=("${pair%%=*}"); done
  dos_steps "$what: the read-back" "$drive" "C:\\TEST\\READBACK C:\\TEST\\READ.OUT ${names[*]}"
  compare_readback "$what" "$dir" "$drive/TEST/READ.OUT" "${mailer_files[@]}" "$@"
}

# Existing mailer files, made inside DOSBox.
dos_call "existing files" "$scratch/existing" LASTCALL.1 OUTBOUND.HIS FD.LOG
record_and_read "existing files" "$scratch/existing"

# A first run: TELVIX creates the three files.
dos_call "first run" "$scratch/first"
record_and_read "first run" "$scratch/first"

# The history only as outbound.history, left by a Linux tool: DOSBox shows it
# as OUTBOU~1.HIS, so TELVIX creates OUTBOUND.HIS, which DOS then reads, and
# leaves outbound.history as it was.
long=$scratch/long
dos_call "a longer host name" "$long" LASTCALL.1 FD.LOG
cp "$examples/OUTBOUND.HIS" "$long/bbs/drive_c/FD/outbound.history"
cp "$examples/OUTBOUND.HIS" "$long/reference/old-history"
record_and_read "a longer host name" "$long" 'C:\FD\OUTBOU~1.HIS=old-history'
cmp -s "$examples/OUTBOUND.HIS" "$long/bbs/drive_c/FD/outbound.history" ||
  fail "a longer host name: outbound.history was changed"

# The mailer log as FD.LOG (made inside DOSBox) and fd.log (left by a Linux
# tool): DOSBox opens either for C:\FD\FD.LOG, so TELVIX refuses the name in
# the mailer log's section and changes neither file.
tie=$scratch/tie
dos_call "two letter cases" "$tie" LASTCALL.1 OUTBOUND.HIS FD.LOG
printf 'a Linux tool\x27s log\r\n' > "$tie/bbs/drive_c/FD/fd.log"
for name in FD.LOG fd.log; do cp "$tie/bbs/drive_c/FD/$name" "$tie/$name.before"; done
host_call "$tie"
# LASTCALL.1 and OUTBOUND.HIS hold the call: 5.
[ "$status" -eq 5 ] || fail "two letter cases: TELVIX ended with $status, not 5"
report=$(tr -d '\r' < "$tie/screen.txt" | tail -n 1)
[ "$report" = "Other ERROR % 75  at  300 " ] || fail "two letter cases: the report is '$report'"
expected_line='telvix: C:\FD\FD.LOG matches FD.LOG and fd.log; keep one'
[ "$(head -n 1 "$tie/stderr.txt")" = "$expected_line" ] ||
  fail "two letter cases: standard error holds '$(cat "$tie/stderr.txt")', not '$expected_line'"
for name in FD.LOG fd.log; do
  cmp -s "$tie/$name.before" "$tie/bbs/drive_c/FD/$name" || fail "two letter cases: $name was changed"
done

# The README's DOSBox setup as written, /srv/bbs being this case's bbs folder:
# its configuration's autoexec and its host script, on a mailer folder that a
# first DOSBox start makes (so named FD on the host), with the mailer's files
# and the last call's transfer log in it. The test's MAILER.BAT writes the
# call's lines to the log and notes the call on its first start, and reads the
# files back on the second, which ends without a note, and so ends the
# script. The script moves the log aside before each start, so the old lines
# never reach the call and DSZ.OLD ends up holding the call's.
readme_block() {  # a line of the fenced block wanted
  awk -v marker="$1" '
    /^```/ {
      if (inside) { if (found) { printf "%s", block; exit } inside = 0; next }
      inside = 1; block = ""; next
    }
    inside { block = block $0 "\n"; if ($0 == marker) found = 1 }' "$source_dir/README.md"
}
readme=$scratch/readme
bbs=$readme/bbs
script=$(readme_block '# Runs the mailer under DOSBox and records each QWK call between two starts.')
autoexec=$(readme_block 'mount c /srv/bbs/drive_c')
if [ -z "$script" ] || [ -z "$autoexec" ]; then
  fail "README: no DOSBox script or configuration found"
else
  prepare "$readme" LASTCALL.1 OUTBOUND.HIS FD.LOG
  cp "$examples/DSZ.LOG" "$bbs/drive_c/TEST/OLD.LOG"
  sed 's/$/\r/' > "$bbs/drive_c/TEST/MAILER.BAT" << 'BATCH'
@echo off
if exist C:\TEST\CALLED goto readback
C:\TEST\APPEND C:\TEST\LINE.TXT C:\FD\DSZ.LOG >> C:\TEST\DOS.ERR
C:\TEST\APPEND C:\TEST\NOTE.TXT C:\TEST\CALLED >> C:\TEST\DOS.ERR
echo HARBOUR B> C:\FD\QWKCALL.NOT
goto end
:readback
C:\TEST\READBACK C:\TEST\READ.OUT C:\FD\LASTCALL.1 C:\FD\OUTBOUND.HIS C:\FD\FD.LOG >> C:\TEST\DOS.ERR
:end
BATCH
  dos_steps "README setup: the mailer folder" "$bbs/drive_c" "${steps[@]}" \
    'C:\TEST\APPEND C:\TEST\OLD.LOG C:\FD\DSZ.LOG' \
    'C:\TEST\APPEND C:\TEST\MAILER.BAT C:\FD\MAILER.BAT'
  { cat "$scratch/headless.conf"; sed "s#/srv/bbs#$bbs#g" <<< "$autoexec"; } > "$bbs/dosbox.conf"
  sed "s#/srv/bbs#$bbs#g" <<< "$script" > "$readme/telvix-dosbox"
  reference_call "$readme"
  starts_before=$(wc -l < "$scratch/dosbox.starts")
  status=0
  (cd / && timeout 300 sh "$readme/telvix-dosbox" > "$readme/script.out" 2> "$readme/script.err") ||
    status=$?
  [ "$status" -eq 0 ] || fail "README setup: the script ended with $status"
  # TELVIX's notes aside: the example log holds earlier calls.
  if grep -qv '^telvix: note: ' "$readme/script.err"; then
    fail "README setup: the script wrote on standard error: $(cat "$readme/script.err")"
  fi
  starts=$(($(wc -l < "$scratch/dosbox.starts") - starts_before))
  [ "$starts" -eq 2 ] || fail "README setup: the script started DOSBox $starts times, not 2"
  if tail -n "$starts" "$scratch/dosbox.starts" | grep -qv '^0$'; then
    fail "README setup: a DOSBox start failed; its output: $(tail -n 20 "$scratch/dosbox.out")"
  fi
  check_dosbox_start "README setup" "$bbs/drive_c"
  compare_readback "README setup" "$readme" "$bbs/drive_c/TEST/READ.OUT" "${mailer_files[@]}"
  logs=$(find "$bbs/drive_c/FD" -maxdepth 1 -iname 'dsz.*' -printf '%f\n' | sort | tr '\n' ' ')
  [ "$logs" = "DSZ.OLD " ] || fail "README setup: the transfer logs left are '$logs', not DSZ.OLD alone"
  cmp -s "$bbs/drive_c/TEST/LINE.TXT" "$bbs/drive_c/FD/DSZ.OLD" ||
    fail "README setup: DSZ.OLD does not hold the call's lines alone"
fi

finish "DOSBox and TELVIX see the same files: fine"
