#!/usr/bin/env bash
# Records the Swing window of RecordWindow.java into a simulator fixture.
# Usage: sim/recorder/record.sh OUTPUT.json
# Exits 77 (a skipped test for CTest) when no JDK is installed. Uses the
# current display when there is one, else a private Xvfb.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:?usage: record.sh OUTPUT.json}

if ! command -v javac >/dev/null || ! command -v java >/dev/null; then
    echo "record.sh: no JDK (javac, java) installed: nothing recorded" >&2
    exit 77
fi

classes=$(mktemp -d)
trap 'rm -rf "$classes"' EXIT
javac -d "$classes" "$here/RecordWindow.java"
mkdir -p "$(dirname "$out")"

# A recording of half a minute means the window never came up.
if [ -n "${DISPLAY:-}" ]; then
    timeout 60 java -cp "$classes" RecordWindow "$out"
else
    timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" java -cp "$classes" RecordWindow "$out"
fi
