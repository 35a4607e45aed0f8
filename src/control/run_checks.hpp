#pragma once
// Settings refused for the whole run, after the command line and before any
// driver loads a file: values that would crash a driver, pad every row to
// gigabytes or leave no room for a residue end the run at once with a
// message that names the keyword (status -1).
namespace korvex {
struct RunParams;

// Widest identifier or title column a score list may ask for.
inline constexpr int kMaxColumnWidth = 10000;
// Smallest MAX_SEQ_LEN that leaves room for one residue.
inline constexpr int kMinSeqLenSetting = 5;

void check_run_settings(const RunParams& p);
}  // namespace korvex
