#!/usr/bin/env bash
# The layer check itself: a small tree with allowed includes passes, and each
# include that runs against the table is reported and fails the check.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mk() { mkdir -p "$tree/src/$(dirname "$1")"; printf '#include "%s"\n' "$2" >> "$tree/src/$1"; }

mk player/a.cpp mixer/voices.h
mk player/a.cpp base/pitch.h
mk formats/pc/b.cpp load/toolkit.h
mk formats/pc/b.cpp formats/pc/mod.h
mk formats/pc/b.cpp formats/common/steps.h
mk formats/amiga/e.cpp formats/formats.h
mk front/c.cpp drivers/drivers.h
mk base/d.cpp base/reader.h
if ! out=$("$check" "$tree/src"); then echo "a clean tree failed: $out"; exit 1; fi

fails=0
expect_refused() {
  rm -rf "$tree/src"; mk "$1" "$2"
  if out=$("$check" "$tree/src"); then
    echo "not refused: $1 including $2"; fails=1
  elif [[ "$out" != *"$1"* ]]; then
    echo "refused without naming $1: $out"; fails=1
  fi
}
expect_refused mixer/a.cpp player/pitch.h
expect_refused formats/pc/a.cpp player/player.h
expect_refused load/a.cpp formats/formats.h
expect_refused depack/a.cpp load/reader.h
expect_refused base/a.cpp model/module.h
expect_refused synth/a.cpp mixer/voices.h
expect_refused player/a.cpp front/session.h
expect_refused widgets/a.cpp base/reader.h
expect_refused formats/amiga/a.cpp formats/pc/mod.h
expect_refused formats/common/a.cpp formats/protracker/mod.h
exit $fails
