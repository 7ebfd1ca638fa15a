#!/usr/bin/env bash
# Records the Swing corpus of SwingCorpus.java into two simulator fixtures:
# well-built stock windows, and the same kinds of window with defects planted.
# Usage: sim/recorder/record-corpus.sh CLEAN.json PLANTED.json
# Exits 77 (a skipped test for CTest) when no JDK is installed. Runs on a
# private Xvfb when xvfb-run is there (nine windows coming and going would
# take the focus from tests on the current display), else on the current one.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
clean=${1:?usage: record-corpus.sh CLEAN.json PLANTED.json}
planted=${2:?usage: record-corpus.sh CLEAN.json PLANTED.json}

if ! command -v javac >/dev/null || ! command -v java >/dev/null; then
    echo "record-corpus.sh: no JDK (javac, java) installed: nothing recorded" >&2
    exit 77
fi

classes=$(mktemp -d)
trap 'rm -rf "$classes"' EXIT
javac -d "$classes" "$here/RecordWindow.java" "$here/SwingCorpus.java"
mkdir -p "$(dirname "$clean")" "$(dirname "$planted")"

# A recording of a minute and a half means a window never came up.
if command -v xvfb-run >/dev/null; then
    timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" java -cp "$classes" SwingCorpus "$clean" "$planted"
else
    timeout 90 java -cp "$classes" SwingCorpus "$clean" "$planted"
fi
