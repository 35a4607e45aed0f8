# Lines that change from run to run or between the two programs.
s/^\(# Date: \).*/\1<masked>/
s/^\(# Capabilities: \).*/\1<masked>/
s/^\(KORVEX Version: \).*/\1<masked>/
s/^CPU(P.*/CPU(<masked>)/
s/[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]\{4\}/<date>/
s/^\(Cum CPU Time: \).*/\1<masked>/
