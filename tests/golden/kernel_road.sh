#!/usr/bin/env bash
# KORVEX_KERNELS naming no kernel road: korvex refuses it at start-up (exit
# status 1, one message line), korvex-scalar ignores it.
# Usage: kernel_road.sh KORVEX KORVEX_SCALAR SETUP_DIR
set -u
vector=$1 scalar=$2 setup=$3
fail=0
err=$(KORVEXDIR=$setup KORVEX_KERNELS=lanes8 "$vector" MODE 11 2>&1 > /dev/null)
status=$?
[ "$status" = 1 ] || { echo "korvex: status $status, expected 1"; fail=1; }
expected="Error: KORVEX_KERNELS=lanes8 names no kernel road (plain, lanes4 or lanes16)"
[ "$err" = "$expected" ] || { echo "korvex: stderr '$err', expected '$expected'"; fail=1; }
err=$(KORVEXDIR=$setup KORVEX_KERNELS=lanes8 "$scalar" MODE 11 2>&1 > /dev/null)
status=$?
[ "$status" = 0 ] && [ -z "$err" ] || { echo "korvex-scalar: status $status, stderr '$err'"; fail=1; }
exit $fail
