# Lines that change from run to run or between the two programs.
s/^\(# Date: \).*/\1<masked>/
s/^\(# Capabilities: \).*/\1<masked>/
s/^\(KORVEX Version: \).*/\1<masked>/
# A timing reading, alone or after its label.
s/CPU(P.*/CPU(<masked>)/
s/[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]\{4\}/<date>/
s/^\(Cum CPU Time: \).*/\1<masked>/
# Run header and times trailer: dates, version, phase times, scan speed.
s/^\(# KORVEX Scan:    \).*/\1<masked>/
s/^\(# KORVEX Version: \).*/\1<masked>/
s/^\(# Scan Completed at: \).*/\1<masked>/
s/^\(# Load matrix, query and index:    \).*/\1<masked>/
s/^\(# Load database:                   \).*/\1<masked>/
s/^\(# Scan database:                   \).*/\1<masked>/
s/^\(# Output scores:                   \).*/\1<masked>/
s/^\(# Generate and write alignments:   \).*/\1<masked>/
s/^\(# Millions of cell updates\/sec in scan \).*/\1<masked>/
# The processor block of the vector build's header ("#", capability line,
# "#") is dropped, so both programs share one expected report.
/^#$/{
N
/^#\n# .* supported by chip\.$/{
N
d
}
P
D
}
