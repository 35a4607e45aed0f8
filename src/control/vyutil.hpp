#pragma once
// The utility library: process-wide streams, error lines, plain streams and
// file records, fixed-width fields, tokens, heap-sort indexes, byte matrices.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/memory_blocks.hpp"

namespace korvex {

struct RunParams;

// Process-wide streams; set to the process's standard streams by VYinitfile
// and to the run's STDIN/STDOUT/STDERR by KORVEX_initfile.
extern FILE* std_in;
extern FILE* std_out;
extern FILE* std_err;

void VYinitfile();

// A progress line on std_err when VERBOSE is not 0.
void verbose(const RunParams& p, const char* text);

// Error line on std_err: "text: strerror(errno)\n" ("strerror\n" for empty text).
void VYerror(const char* text);
// Error line, then a fatal exit when fatal != 0 (status 1: never 0); returns 0.
int error(const char* text, int fatal);

struct FileCloser {
    void operator()(FILE* f) const noexcept;
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A path and, once opened, its stream. A new name closes an open stream.
struct FileRecord {
    std::string name;
    FilePtr handle;

    FileRecord() = default;
    explicit FileRecord(std::string n) : name(std::move(n)) {}
    FileRecord(FileRecord&&) noexcept = default;
    FileRecord& operator=(FileRecord&&) noexcept = default;
    FILE* get() const { return handle.get(); }
};

// Opens path; on failure with action 1: "Cannot Open File: <path>: <err>", exit 1.
// Any other action returns nullptr silently. The caller owns the stream.
FILE* VYfopen(const char* path, const char* mode, int action);
// Closes; on failure with action 1: "Error closing File: <err>", exit 1.
void VYfclose(FILE* f, int action);

FileRecord& VYfilerename(FileRecord& rec, std::string_view path);
// Opens rec.name; failure with action 1: "Error opening File: <err>\n<name>\n", exit -1.
FileRecord& VYfileopen(FileRecord& rec, const char* mode, int action);
// Closes; failure with action 1: "Error closing File: <err>\n<name>\n", exit -1.
FileRecord& VYfileclose(FileRecord& rec, int action);
// The failure of a file record: the error line of text, the record's name on
// a line of its own, exit status -1.
[[noreturn]] void fatal_file(const char* text, const FileRecord& rec);
// After reading rec's stream: a read error is a failed open, reported as
// VYfileopen reports one ("Error opening File: <err>\n<name>\n", exit -1),
// never taken for the end of the file.
void check_read_error(const FileRecord& rec);

// Reads the next line of any length, its newline kept (a CR LF line end is
// kept as the newline alone, as the sequence readers read it). A NUL byte ends the
// line's text (the rest of the line is skipped). False at the end of the file
// when nothing was read.
bool read_text_line(FILE* f, std::string& line);

// Fixed-width field: cut to width, or padded with blanks; width <= 0 writes nothing.
void VYpstring(FILE* f, std::string_view text, int width);
// n copies of c then a newline (n <= 0: the newline alone).
void VYpline(FILE* f, char c, int n);
// Current local date and time in asctime form, 24 characters plus newline.
std::string VYlocaltime();

// Tokens: maximal runs of characters not in delims; empty list when none.
struct TokenList {
    int ntok = 0;
    std::vector<std::string> tok;
};
TokenList VYgettokens(std::string_view delims, std::string_view text);
std::string& VYremovechar2(std::string& text, char c);

// The fixed heap-sort steps over elements numbered 1..n (element x is
// first[x - 1]), ascending by `less` (a strict order). Not stable: equal
// elements end in the order these steps leave them, which callers rely on, so
// every heap sort of the system goes through here. n < 2 leaves the elements.
template <class T, class Less>
void heap_sort1(T* first, int n, Less less) {
    if (n < 2) return;
    auto a = [first](int x) -> T& { return first[x - 1]; };
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        T t;
        if (l > 1) {
            t = std::move(a(--l));
        } else {
            t = std::move(a(r));
            a(r) = std::move(a(1));
            if (--r == 1) {
                a(1) = std::move(t);
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= r) {
            if (j < r && less(a(j), a(j + 1))) ++j;
            if (less(t, a(j))) {
                a(i) = std::move(a(j));
                i = j;
                j += j;
            } else {
                j = r + 1;
            }
        }
        a(i) = std::move(t);
    }
}

// Heap-sort index over 1-based keys: keys[1..n], index[1..n] filled so that the
// keys ascend. The tie order is that of the fixed heap-sort steps. n < 2 gives
// the identity.
void VYindexx(const int32_t* keys1, int n, int32_t* index1);
void VYindexxD(const double* keys1, int n, int32_t* index1);
// Convenience: keys held 0-based; returns the 0-based order (index entries - 1).
std::vector<int32_t> VYindexx0(const std::vector<int32_t>& keys);
std::vector<int32_t> VYindexxD0(const std::vector<double>& keys);

// Byte matrix of rows x cols, value-initialised; one block with a row accessor.
struct ByteMatrix {
    int rows = 0, cols = 0;
    std::vector<unsigned char, LargeAllocator<unsigned char>> data;
    unsigned char* operator[](int r) { return data.data() + static_cast<size_t>(r) * cols; }
    const unsigned char* operator[](int r) const {
        return data.data() + static_cast<size_t>(r) * cols;
    }
};
ByteMatrix uchararr(int rows, int cols);
// Makes m a zeroed matrix of rows x cols in the storage it already holds: a
// caller that traces hit after hit reuses one block instead of faulting in
// fresh pages for each.
void uchararr_into(ByteMatrix& m, int rows, int cols);

}  // namespace korvex
