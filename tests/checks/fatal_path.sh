#!/usr/bin/env bash
# Every fatal exit goes through src/control/fatal: nothing else in src/
# throws ExitRequest or ends the process itself (exit, _Exit, quick_exit,
# abort, terminate). Usage: fatal_path.sh SOURCE_DIR
set -u
src="${1:?usage: fatal_path.sh SOURCE_DIR}/src"
found=$(grep -rnP --include='*.cpp' --include='*.hpp' \
    '\bthrow\s+(korvex::)?ExitRequest\b|(?<![\w.>])(std::|::)?(exit|_Exit|quick_exit|abort|terminate)\s*\(' \
    "$src" | grep -vP "^$src/control/fatal\.(cpp|hpp):|^[^:]+:\d+:\s*//")
if [ -n "$found" ]; then
    echo "Fatal exits outside src/control/fatal (use fatal_exit or fatal_errno):"
    echo "$found"
    exit 1
fi
