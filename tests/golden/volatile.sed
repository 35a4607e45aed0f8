# Lines that change from run to run or between the two programs.
s/^\(# Date: \).*/\1<masked>/
s/^\(# Capabilities: \).*/\1<masked>/
s/^\(KORVEX Version: \).*/\1<masked>/
