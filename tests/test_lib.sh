# Sourced by every shell test under tests/, which ctest runs as
#   bash tests/NAME_test.sh <telvix executable> <source dir>
# It checks those arguments and sets `telvix` (as an absolute path), `build`
# (its folder) and `source_dir`; makes a scratch folder, removed at exit; and
# counts failures, so that a test reports all it finds before it ends.
if [ $# -ne 2 ]; then
  echo "usage: $0 <telvix executable> <source dir>" >&2
  exit 2
fi
telvix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(dirname "$telvix")
source_dir=$2

scratch=$(mktemp -d)
exit_steps=()
# A command to run when the test ends, before its scratch folder is removed.
at_exit() {
  exit_steps+=("$1")
}
run_exit_steps() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "$scratch"
}
trap run_exit_steps EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# Fails unless the two are the same text.
expect_eq() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
# A failure after which the test cannot go on.
fatal() {
  fail "$@"
  exit 1
}
# The test cannot run here; ctest counts exit status 77 as skipped.
skip() {
  echo "SKIP: $*"
  exit 77
}
# Fails unless each program is on the PATH.
need_programs() {
  local program
  for program in "$@"; do
    command -v "$program" > /dev/null || fatal "$program is missing (scripts/install-deps installs it)"
  done
}
# Ends the test: its summary line when nothing failed, and its exit status.
finish() {
  [ "$failed" -eq 0 ] && echo "$*"
  exit "$failed"
}

# A fresh, writable copy of the example mailer folder (or of the one given
# second, an installed copy) in the folder given, by default $scratch/mailer.
# shellcheck disable=SC2120 # the folders are optional
fresh_mailer() {
  local folder=${1:-$scratch/mailer} example=${2:-$source_dir/examples/mailer}
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$example"/* "$folder/"
  chmod u+w "$folder"/*
}

# What a folder holds: its entries, and each file's checksum.
folder_sums() {
  (cd "$1" && ls -A && md5sum -- * 2> /dev/null)
}

# Whether the program was built with AddressSanitizer, which reserves a vast
# address space and keeps freed memory aside for a while.
sanitized() {
  grep -q __asan_init "$1"
}

# A word as telvix writes it in a command to paste, for a text of printable
# bytes: bare when it holds only letters, digits and . _ - / , and else in
# single quotes.
shell_word() {
  if [[ $1 =~ ^[A-Za-z0-9._/,-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
