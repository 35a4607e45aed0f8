/*
 * Gathers small shared helpers: the three global streams the program reads and writes through,
 * error messages that append the system's errno text, FileRecord opening and closing with optional
 * fatal ends, line reading, padded printing, tokenising, index sorting and a zeroed byte matrix.
 * The stream globals start as the process streams and are switched by the code that sets up a run,
 * and VYerror writes to whichever std_err is current. A FileRecord owns its stream through
 * FileCloser, so whether code resets or releases the handle decides who closes it.
 */
#include "control/vyutil.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "control/fatal.hpp"
#include "control/run_params.hpp"

namespace korvex {

FILE* std_in = stdin;
FILE* std_out = stdout;
FILE* std_err = stderr;

void VYinitfile() {
    std_in = stdin;
    std_out = stdout;
    std_err = stderr;
}

void verbose(const RunParams& p, const char* text) {
    if (p.VERBOSE != 0) std::fputs(text, std_err);
}

void VYerror(const char* text) {
    // errno is read before any printing, because fprintf may change it; a null or empty text
    // prints only the system message.
    const char* sys = std::strerror(errno);
    if (text != nullptr && text[0] != '\0')
        std::fprintf(std_err, "%s: %s\n", text, sys);
    else
        std::fprintf(std_err, "%s\n", sys);
}

int error(const char* text, int fatal) {
    // A non-zero fatal passes the text to fatal_errno with kFatalStatus, with null turned into an
    // empty string.
    if (fatal != 0) fatal_errno(kFatalStatus, text != nullptr ? text : "");
    VYerror(text);
    return 0;
}

void FileCloser::operator()(FILE* f) const noexcept {
    if (f != nullptr) std::fclose(f);
}

namespace {
// fopen, except that a directory is not a file: opened for reading it would
// read as empty (or fail at the first read), so its open fails with EISDIR.
FILE* open_stream(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    struct stat st {};
    // The check is made on the opened stream rather than on the path, so it sees the file that was
    // actually opened.
    if (f != nullptr && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}
}  // namespace

FILE* VYfopen(const char* path, const char* mode, int action) {
    FILE* f = open_stream(path, mode);
    // Only action 1 is fatal; any other action returns null and leaves errno for the caller.
    if (f == nullptr && action == 1) {
        std::string msg = std::string("Cannot Open File: ") + path;
        fatal_errno(1, msg);
    }
    return f;
}

void VYfclose(FILE* f, int action) {
    if (std::fclose(f) != 0 && action == 1) fatal_errno(1, "Error closing File");
}

FileRecord& VYfilerename(FileRecord& rec, std::string_view path) {
    // Resetting the handle closes any open stream, without checking the close, before the name
    // changes.
    rec.handle.reset();
    rec.name.assign(path);
    return rec;
}

void fatal_file(const char* text, const FileRecord& rec) {
    VYerror(text);
    fatal_exit(-1, rec.name + "\n");
}

FileRecord& VYfileopen(FileRecord& rec, const char* mode, int action) {
    // reset closes any stream the record already held before it takes the new one.
    rec.handle.reset(open_stream(rec.name.c_str(), mode));
    if (!rec.handle && action == 1) fatal_file("Error opening File", rec);
    return rec;
}

void check_read_error(const FileRecord& rec) {
    // A record with no stream passes; ferror reports only errors from earlier reads.
    if (rec.get() != nullptr && std::ferror(rec.get()) != 0) fatal_file("Error opening File", rec);
}

FileRecord& VYfileclose(FileRecord& rec, int action) {
    // The stream is released first, so the record is empty even when fclose fails, and its
    // destructor cannot close it a second time.
    FILE* f = rec.handle.release();
    if (f != nullptr && std::fclose(f) != 0 && action == 1) fatal_file("Error closing File", rec);
    return rec;
}

// Keeps the '\n' and returns false only when nothing was read; from a NUL on, the rest of the line
// is dropped, though reading goes on to the newline: "ab\r\n" gives "ab\n", while "a\0b\n" gives
// "a".
bool read_text_line(FILE* f, std::string& line) {
    line.clear();
    bool any = false;
    bool cut = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\0') cut = true;
        if (c == '\n' && !cut && !line.empty() && line.back() == '\r')
            line.pop_back();  // CR LF is one line end
        if (!cut) line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return any;
}

void VYpstring(FILE* f, std::string_view text, int width) {
    // Writes exactly width characters, cutting longer text and padding shorter text with blanks
    // ("ab" at width 4 gives "ab  "); a width of 0 or less writes nothing.
    if (width <= 0) return;
    size_t w = static_cast<size_t>(width);
    if (text.size() >= w) {
        std::fwrite(text.data(), 1, w, f);
    } else {
        std::fwrite(text.data(), 1, text.size(), f);
        for (size_t i = text.size(); i < w; ++i) std::fputc(' ', f);
    }
}

void VYpline(FILE* f, char c, int n) {
    // When n is 0 or less, only the newline is written.
    for (int i = 0; i < n; ++i) std::fputc(c, f);
    std::fputc('\n', f);
}

std::string VYlocaltime() {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    // localtime_r fills a local tm instead of shared static storage.
    localtime_r(&now, &tmv);
    char buf[64];
    // Same text as asctime: "Www Mmm dd hh:mm:ss yyyy\n" (day padded by a blank).
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &tmv);
    return buf;
}

TokenList VYgettokens(std::string_view delims, std::string_view text) {
    TokenList list;
    size_t i = 0;
    // Runs of delimiters count as one, and leading or trailing ones give no empty token: ",a,,b,"
    // with "," gives "a" and "b", so ntok is 2.
    while (i < text.size()) {
        while (i < text.size() && delims.find(text[i]) != std::string_view::npos) ++i;
        if (i >= text.size()) break;
        size_t j = i;
        while (j < text.size() && delims.find(text[j]) == std::string_view::npos) ++j;
        list.tok.emplace_back(text.substr(i, j - i));
        i = j;
    }
    list.ntok = static_cast<int>(list.tok.size());
    return list;
}

std::string& VYremovechar2(std::string& text, char c) {
    std::erase(text, c);
    return text;
}

namespace {
// The heap sort of the numbers 1..n by keys[number]. Each number travels with
// its key, so that a comparison reads the two elements it moves rather than
// two keys elsewhere; the steps, and so the order of equal keys, are the
// same.
template <class Key>
void heap_index(const Key* keys, int n, int32_t* index) {
    struct Keyed {
        Key key;
        int32_t number;
    };
    // Keys and index are 1-based: keys[1..n] are read, index[1..n] written and index[0] left
    // untouched; the std::max guard turns a negative n into an empty sort.
    std::vector<Keyed> keyed(static_cast<size_t>(std::max(n, 0)));
    for (int j = 1; j <= n; ++j) keyed[static_cast<size_t>(j - 1)] = {keys[j], j};
    heap_sort1(keyed.data(), n, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    for (int j = 1; j <= n; ++j) index[j] = keyed[static_cast<size_t>(j - 1)].number;
}

template <class Key>
std::vector<int32_t> index0(const std::vector<Key>& keys) {
    // The 0-based keys are shifted behind a dummy slot for the 1-based sort, and 1 is taken off
    // each result: ascending keys {5,2,9} give {1,0,2}.
    int n = static_cast<int>(keys.size());
    std::vector<Key> k1(keys.size() + 1);
    for (size_t i = 0; i < keys.size(); ++i) k1[i + 1] = keys[i];
    std::vector<int32_t> idx(keys.size() + 1);
    heap_index(k1.data(), n, idx.data());
    std::vector<int32_t> out(keys.size());
    for (int i = 0; i < n; ++i) out[i] = idx[i + 1] - 1;
    return out;
}
}  // namespace

void VYindexx(const int32_t* keys1, int n, int32_t* index1) { heap_index(keys1, n, index1); }
void VYindexxD(const double* keys1, int n, int32_t* index1) { heap_index(keys1, n, index1); }
std::vector<int32_t> VYindexx0(const std::vector<int32_t>& keys) { return index0(keys); }
std::vector<int32_t> VYindexxD0(const std::vector<double>& keys) { return index0(keys); }

ByteMatrix uchararr(int rows, int cols) {
    ByteMatrix m;
    uchararr_into(m, rows, cols);
    return m;
}

void uchararr_into(ByteMatrix& m, int rows, int cols) {
    m.rows = rows;
    m.cols = cols;
    // The size is multiplied in size_t so it cannot overflow int; assign replaces any earlier
    // contents with zeros.
    m.data.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0);
}

}  // namespace korvex
