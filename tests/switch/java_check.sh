#!/usr/bin/env bash
# Reads the rewrite rows that switch_test left in each ROWS_FOLDER with Java's
# own Properties.load (PropertiesRoundTrip.java).
# Usage: tests/switch/java_check.sh ROWS_FOLDER...
# Exits 77 (a skipped test for CTest) when no JDK is installed.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -gt 0 ] || { echo "usage: java_check.sh ROWS_FOLDER..." >&2; exit 2; }

if ! command -v javac >/dev/null || ! command -v java >/dev/null; then
    echo "java_check.sh: no JDK (javac, java) installed: nothing checked" >&2
    exit 77
fi

classes=$(mktemp -d)
trap 'rm -rf "$classes"' EXIT
javac -d "$classes" "$here/PropertiesRoundTrip.java"
for rows in "$@"; do
    java -cp "$classes" PropertiesRoundTrip "$rows"
done
