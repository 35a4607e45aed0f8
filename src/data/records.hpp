#pragma once
// Records shared by every subsystem: sequences, the pair-score matrix and the
// summary of the loaded database.
#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/memory_blocks.hpp"

namespace korvex {

// The identifier or title of a record: owned, or borrowed from a loaded
// database's buffer, where it is followed by its terminator. A copy always
// owns its text, so it outlives the database it came from. Twelve bytes (a
// pointer and a 31-bit size with the owned flag beside it, packed to four
// bytes): a database holds two per record.
#pragma pack(push, 4)
class SeqText {
public:
    SeqText() = default;
    SeqText(std::string_view text) { assign(text); }
    SeqText(const std::string& text) : SeqText(std::string_view(text)) {}
    SeqText(const char* text) : SeqText(std::string_view(text)) {}
    SeqText(const SeqText& other) : SeqText(other.view()) {}
    SeqText& operator=(const SeqText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    SeqText(SeqText&& other) noexcept { take(other); }
    SeqText& operator=(SeqText&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~SeqText() { release(); }

    // Views `text`, whose byte text.data()[text.size()] is a terminator and
    // which outlives the record.
    static SeqText borrow(std::string_view text) {
        SeqText t;
        t.data_ = text.data();
        t.size_ = static_cast<uint32_t>(text.size());
        return t;
    }

    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    const char* c_str() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string str() const { return std::string(view()); }
    void clear() { *this = SeqText(); }

    friend bool operator==(const SeqText& a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(const SeqText& a, std::string_view b) { return a.view() <=> b; }

private:
    void assign(std::string_view text) {
        release();
        if (!text.empty()) {
            auto own = std::make_unique_for_overwrite<char[]>(text.size() + 1);
            std::copy_n(text.data(), text.size(), own.get());
            own[text.size()] = '\0';
            data_ = own.release();  // given back in release()
            owned_ = 1;
        }
        size_ = static_cast<uint32_t>(text.size());
    }
    void take(SeqText& other) {
        // By value, never by reference: a packed member may sit off its
        // alignment. The heap text stays where it is.
        data_ = other.data_;
        other.data_ = "";
        size_ = other.size_;
        owned_ = other.owned_;
        other.size_ = 0;
        other.owned_ = 0;
    }
    void release() {
        if (owned_ != 0) std::unique_ptr<char[]>(const_cast<char*>(data_)).reset();
        data_ = "";
        size_ = 0;
        owned_ = 0;
    }

    const char* data_ = "";
    uint32_t size_ : 31 = 0;  // texts are shorter than 2 GB (their lengths are 32-bit fields)
    uint32_t owned_ : 1 = 0;  // data_ is a heap block of this text's own
};
#pragma pack(pop)
static_assert(sizeof(SeqText) == 12);

// One query or database sequence. `seq` holds a blank at position 0, the
// residues at 1..len-2 and a terminator at len-1: first as upper-case letters,
// after coding as matrix codes. `len` counts both sentinels.
// A record read one at a time owns its residues and texts; a record of a
// database loaded whole points into that database's one buffer for all three.
// Forty-eight bytes: a database of short records holds millions of them.
struct SeqRecord {
    char* seq = nullptr;
    SeqText id;  // in this order each text's pointer falls on eight bytes
    int32_t idlen = 0;
    SeqText title;
    int32_t titlelen = 0;
    int32_t len = 0;

    SeqRecord() = default;
    SeqRecord(const SeqRecord&) = delete;
    SeqRecord& operator=(const SeqRecord&) = delete;
    // A move keeps seq where it is: vector growth leaves it valid.
    SeqRecord(SeqRecord&& other) noexcept
        : seq(std::exchange(other.seq, nullptr)),
          id(std::move(other.id)),
          idlen(other.idlen),
          title(std::move(other.title)),
          titlelen(other.titlelen),
          len(other.len),
          owned_(std::exchange(other.owned_, false)) {}
    SeqRecord& operator=(SeqRecord&& other) noexcept {
        if (this != &other) {
            release_residues();
            seq = std::exchange(other.seq, nullptr);
            id = std::move(other.id);
            title = std::move(other.title);
            idlen = other.idlen;
            titlelen = other.titlelen;
            len = other.len;
            owned_ = std::exchange(other.owned_, false);
        }
        return *this;
    }
    ~SeqRecord() { release_residues(); }

    // Makes the record own " " + residues + NUL.
    void set_residues(const char* residues, int32_t count) {
        char* own = own_bytes(static_cast<size_t>(count) + 2);
        own[0] = ' ';
        std::copy_n(residues, count, own + 1);
        own[static_cast<size_t>(count) + 1] = '\0';
        len = count + 2;
    }
    // Makes the record own a copy of the `length` bytes at `bytes`.
    void own_copy(const char* bytes, int32_t length) {
        std::copy_n(bytes, length, own_bytes(static_cast<size_t>(length)));
    }
    // Points at len bytes owned elsewhere (a database buffer).
    void borrow(char* buffer, int32_t length) {
        release_residues();
        seq = buffer;
        len = length;
    }
    // Gives back residues of the record's own; seq is then null.
    void release_residues() {
        if (owned_) std::unique_ptr<char[]>(seq).reset();
        seq = nullptr;
        owned_ = false;
    }
    bool owns() const { return owned_; }
    int32_t residues() const { return len - 2; }

private:
    // `n` fresh bytes of the record's own at seq (the earlier ones given back).
    char* own_bytes(size_t n) {
        release_residues();
        seq =
            std::make_unique_for_overwrite<char[]>(n).release();  // given back in release_residues
        owned_ = true;
        return seq;
    }

    bool owned_ = false;
};
static_assert(sizeof(SeqRecord) <= 48);

// The pair-score matrix; its alphabet `indx` defines the residue codes.
struct PairscoreMatrix {
    std::string title;
    std::string indx;                 // file letters + GAP, FGAP, IGAP, STOP characters
    std::array<uint8_t, 128> xlat{};  // code of every 7-bit character
    int32_t inlen = 0;
    std::vector<std::vector<int32_t>> scores;  // inlen x inlen, times PRECISION
    int32_t minval = 0;
    int32_t maxval = 0;
    std::vector<int32_t> dbcount;  // per code; zero until GetDBFreqs
    std::vector<double> dbfreq;
};

// A file's bytes read whole into one buffer that is not zeroed first: every
// byte is overwritten by the read.
class FileBytes {
public:
    // Replaces the contents with n bytes of unspecified value.
    void allocate(size_t n) {
        bytes_.reset();
        bytes_ = Bytes(static_cast<char*>(large_allocate(n)), LargeFree{n});
        size_ = n;
    }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    char& operator[](size_t i) { return bytes_[i]; }
    char operator[](size_t i) const { return bytes_[i]; }

private:
    using Bytes = std::unique_ptr<char[], LargeFree>;
    Bytes bytes_;
    size_t size_ = 0;
};

// Summary of the loaded database (header of a binary database index file).
// A flat database sets only nseq and totres.
struct DatabaseInfo {
    int32_t indexflag = 0;
    int32_t indexlen = 0;
    std::string indexstr;
    int32_t nseq = 0;
    int32_t totres = 0;
    int32_t totchar = 0;
    int32_t datelen = 0;
    std::string date;
    int32_t dbnamelen = 0;
    std::string dbname;
    // A loaded binary database's sequence file, read whole: its records'
    // `seq` point into it, so it lives as long as this summary.
    FileBytes buffer;
};

}  // namespace korvex
