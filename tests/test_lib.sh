# Sourced by the shell tests: a scratch folder removed at exit, and failures
# that are counted so that a test reports all it finds before it exits.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# A fresh, writable copy of the example mailer folder in $scratch/mailer;
# needs $source_dir.
fresh_mailer() {
  rm -rf "$scratch/mailer"
  mkdir "$scratch/mailer"
  cp "$source_dir"/examples/mailer/* "$scratch/mailer/"
  chmod u+w "$scratch"/mailer/*
}
