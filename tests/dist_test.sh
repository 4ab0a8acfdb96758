#!/usr/bin/env bash
# make dist: the source tarball holds exactly the files that git tracks, as
# they stand in the work tree, under one folder telvix-<version>. Unpacked
# into a scratch folder, it builds as a distribution would build it: first as
# on a machine without GoogleTest (make, make demo, make install and make
# package work, and configuring says in one line what is missing), then with
# GoogleTest, when its unit tests must pass. The tests that run the built
# programs from tests/ are not run again from the tarball.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

need_programs git
if ! git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  skip "$source_dir is not a git checkout, so there is nothing to pack"
fi
version=$("$telvix" --version | sed 's/^telvix //')
name=telvix-$version
tarball=$scratch/$name.tar.gz
if ! cmake -DSOURCE_DIR="$source_dir" -DNAME="$name" -DOUTPUT="$tarball" \
  -P "$source_dir/cmake/Dist.cmake" > "$scratch/dist.log" 2>&1; then
  cat "$scratch/dist.log"
  fatal "make dist"
fi

# Exactly the tracked files (less those deleted from the work tree), as they
# are in the work tree.
tracked=$(cd "$source_dir" && comm -23 <(git ls-files | sort) <(git ls-files --deleted | sort))
expected=$(sed "s|^|$name/|" <<< "$tracked")
actual=$(tar -tzf "$tarball" | grep -v '/$' | sort)
if [ "$expected" != "$actual" ]; then
  fail "the tarball's files differ from the tracked files:"
  diff <(echo "$expected") <(echo "$actual") || true
  untracked=$(git -C "$source_dir" ls-files --others --exclude-standard)
  [ -z "$untracked" ] || echo "Files that git does not track (git add them to ship them):"$'\n'"$untracked"
  exit "$failed"
fi
mkdir "$scratch/unpacked"
tar -xzf "$tarball" -C "$scratch/unpacked"
tree=$scratch/unpacked/$name
while IFS= read -r file; do
  cmp -s "$source_dir/$file" "$tree/$file" || fail "$file in the tarball differs from the work tree"
  if [ -x "$source_dir/$file" ] && ! [ -x "$tree/$file" ]; then
    fail "$file lost its execute permission"
  fi
done <<< "$tracked"

# The Makefile of the unpacked tree, untouched by the make that runs this test
# (its variables and job server would pass down otherwise).
tree_make() {  # log name, make arguments...
  local log=$scratch/$1.log
  shift
  if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$tree" BUILD=build PREFIX=/usr/local \
    DESTDIR="$scratch/stage" CMAKE_ARGS="$cmake_args" "$@" > "$log" 2>&1; then
    tail -n 30 "$log"
    fail "make $* in the unpacked tarball"
    return 1
  fi
}

# Without GoogleTest: one line says that the tests are off and what brings them.
cmake_args=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
if tree_make build; then
  notice=$(grep -c 'libgtest-dev' "$scratch/build.log" || true)
  [ "$notice" -eq 1 ] || fail "make without GoogleTest printed $notice lines naming libgtest-dev:"$'\n'"$(cat "$scratch/build.log")"
  grep -q 'GoogleTest not found, so the tests are off' "$scratch/build.log" \
    || fail "make without GoogleTest does not say the tests are off"
  [ "$("$tree/build/telvix" --version)" = "telvix $version" ] || fail "the tarball's telvix --version"
  if compgen -G "$tree/build/telvix_*_tests" > /dev/null; then
    fail "test programs were built without GoogleTest"
  fi
fi
if tree_make demo demo; then
  grep -q "Adding call to HARBOUR" "$scratch/demo.log" || fail "make demo showed no call"
fi
if tree_make install install; then
  [ -x "$scratch/stage/usr/local/bin/telvix" ] || fail "make install did not install telvix"
fi
if tree_make package package; then
  compgen -G "$tree/build/telvix_${version}_*.deb" > /dev/null || fail "make package made no .deb"
fi

# With GoogleTest: the unit tests and the fuzz corpus replays pass. Built
# without optimisation, which takes a third less time; make test has already
# run them optimised.
jobs=$(nproc 2> /dev/null || echo 2)
shell_tests=$(cd "$tree/tests" && ls -- *_test.sh | sed 's/\.sh$//' | paste -sd '|')
if ! { cmake -S "$tree" -B "$tree/build-unit" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 &&
  cmake --build "$tree/build-unit" -j "$jobs"; } > "$scratch/unit-build.log" 2>&1; then
  tail -n 30 "$scratch/unit-build.log"
  fail "building the unit tests of the unpacked tarball"
elif ! (cd "$tree/build-unit" && ctest -E "^($shell_tests)\$" --no-tests=error -j "$jobs" \
  > "$scratch/unit.log" 2>&1); then
  grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$scratch/unit.log" | tail -n 40
  fail "the unit tests of the unpacked tarball"
fi

finish "dist: fine; from the tarball: $(grep 'tests passed' "$scratch/unit.log")"
