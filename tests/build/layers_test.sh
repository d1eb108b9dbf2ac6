#!/usr/bin/env bash
# The include check the build runs: each case is one source file in an otherwise empty tree, and
# the check must refuse it or let it pass.
set -u
check=$1
fails=0
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# expectation | file | the include it holds | another file the tree holds, if any
cases=(
  "refused|ui/a.cpp|#include <QWidget>"
  "refused|playback/a.cpp|#include <QtCore/QString>"
  "refused|volume/a.cpp|#include <pulse/pulseaudio.h>"
  "refused|playback/a.cpp|#include <mpg123.h>"
  "refused|app/a.cpp|#include <dbus/dbus.h>"
  "refused|ui/a.h|#include \"platform/toolkit/internal/control_access.h\""
  "refused|playlist/a.cpp|#include \"app/entry_routine.h\""
  "refused|ui/a.cpp|#include \"tests/support/qt_helpers.h\""
  "refused|platform/audio/a.cpp|#include \"ui/main_window.h\""
  "refused|platform/files/a.cpp|#include \"platform/toolkit/controls.h\""
  "refused|platform/toolkit/a.cpp|#include \"platform/desktop/media_controls.h\""
  "refused|platform/text.cpp|#include \"platform/files/native_path.h\""
  "refused|platform/newfolder/a.cpp|#include \"platform/text.h\""
  "refused|platform/toolkit/a.h|#include <QWidget>"
  "refused|platform/audio/a.h|#include \"platform/audio/internal/playback.h\""
  "refused|platform/a.h|#include \"platform/internal/a.h\""
  "passed|platform/audio/internal/a.h|#include <pulse/stream.h>"
  "refused|platform/audio/a.h|#include \"internal/playback.h\"|platform/audio/internal/playback.h"
  "passed|platform/audio/a.cpp|#include \"internal/playback.h\"|platform/audio/internal/playback.h"
  "refused|platform/toolkit/a.cpp|#include \"../desktop/media_controls.h\""
  "refused|platform/audio/a.cpp|#include \"../../ui/main_window.h\""
  "refused|platform/audio/a.cpp|#include <ui/main_window.h>"
  "refused|platform/mixer/a.h|#include \"pulse/volume.h\""
  "refused|ui/a.hpp|#include <QWidget>"
  "refused|ui/a.cpp|#include \"ui/../app/product_identity.h\""
  "refused|platform/toolkit/a.cpp|#include \"platform/toolkit/../desktop/a.h\""
  "refused|ui/a.cpp|#include \"platform/toolkit/internal/控件.h\""
  "passed|ui/a.cpp|#include \"platform/toolkit/controls.h\""
  "passed|app/a.cpp|#include \"app/entry_routine.h\""
  "passed|playback/a.cpp|#include <string_view>"
  "passed|platform/desktop/a.cpp|#include \"platform/toolkit/internal/control_access.h\""
  "passed|platform/toolkit/a.cpp|#include <QWidget>"
)
for c in "${cases[@]}"; do
  IFS='|' read -r expected file line other <<<"$c"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
  if [ -n "$other" ]; then
    mkdir -p "$tree/$(dirname "$other")"
    : >"$tree/$other"
  fi
  if cmake -DSOURCE_DIR="$tree" -P "$check" >/dev/null 2>&1; then got=passed; else got=refused; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file with '$line' was $got, should be $expected"
    fails=$((fails + 1))
  fi
done
# The repository itself keeps to its layers.
cmake -DSOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)" -P "$check" || fails=$((fails + 1))
[ "$fails" -eq 0 ] && echo "all ${#cases[@]} cases and the repository as expected"
exit "$fails"
