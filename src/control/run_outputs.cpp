/*
 * Guards and finishes the run's output files. check_outputs_apart lists the inputs and outputs
 * that the current MODE and settings imply, and ends the run before anything is written if any
 * existing regular output is the same file as an input, compared by device and inode. open_report
 * swaps STDOUT for the staged report file named by STDOUT_FILE. finish_outputs flushes and closes
 * that report, puts the stdout streams back and commits every staged output.
 */
#include "control/run_outputs.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "control/fatal.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/vyutil.hpp"

namespace korvex {

namespace {

struct NamedFile {
    std::string what;  // as the message names it
    std::string path;  // empty: a stream
    FILE* stream = nullptr;
};

// Streams are identified through fstat and paths through stat; a path that does not exist yet
// gives nullopt and so can never match.
std::optional<struct stat> identity(const NamedFile& f) {
    struct stat st {};
    const int status =
        f.path.empty() ? ::fstat(::fileno(f.stream), &st) : ::stat(f.path.c_str(), &st);
    if (status != 0) return std::nullopt;
    return st;
}

// A search is any iterative mode, or one that runs as 10, 12, 20 or 22.
bool is_search(const ModeTraits* t) {
    return t != nullptr && (t->iterative || t->runs_as == 10 || t->runs_as == 12 ||
                            t->runs_as == 20 || t->runs_as == 22);
}

std::vector<NamedFile> inputs_of(const RunParams& p, const SetupFiles& setup) {
    std::vector<NamedFile> in;
    for (const std::string& s : setup.paths) in.push_back({"set-up file", s});
    const ModeTraits* t = find_mode(p.MODE);
    if (t == nullptr) return in;
    const int mode = t->runs_as;
    const bool search = is_search(t);
    if (search || mode == 99 || mode == 100)
        in.push_back({"matrix file (MATRIX_FILE)", p.MATRIX_DIR + "/" + p.MATRIX_FILE.name});
    if (search) in.push_back({"query file (QSEQ_FILE)", p.QSEQ_FILE.name});
    if (t->translated != Translation::None)
        in.push_back({"codon table (CODON_FILE)", p.GENERAL_DIR + "/" + p.CODON_FILE.name});
    // Mode 10 always reads DB_FILE; other searches and mode 100 read the two BDB_ROOT files in its
    // place when USE_BDB is set.
    const bool reads_binary = p.USE_BDB != 0 && (search || mode == 100) && mode != 10;
    if (mode == 99 || mode == 667 || mode == 10 || ((search || mode == 100) && !reads_binary))
        in.push_back({"database file (DB_FILE)", p.DB_FILE.name});
    if (reads_binary) {
        in.push_back({"binary database index (BDB_ROOT)", p.BDB_INDEX_FILE.name});
        in.push_back({"binary database sequences (BDB_ROOT)", p.BDB_SEQ_FILE.name});
    }
    // The saved report has no path, so it is matched through the STDIN stream.
    if (mode == 100) in.push_back({"saved report (STDIN)", "", p.STDIN});
    return in;
}

std::vector<NamedFile> outputs_of(const RunParams& p) {
    std::vector<NamedFile> out;
    if (!p.STDOUT_FILE.name.empty()) out.push_back({"STDOUT", p.STDOUT_FILE.name});
    const ModeTraits* t = find_mode(p.MODE);
    if (t == nullptr) return out;
    const int mode = t->runs_as;
    if (t->iterative && p.PRINT_BLOCK_FILE == 1)
        out.push_back({"BLOCK_FILE_OUT", p.BLOCK_FILE_OUT.name});
    if (t->iterative && p.PRINT_FRAG_FILE == 1)
        out.push_back({"FRAG_FILE_OUT", p.FRAG_FILE_OUT.name});
    if (mode == 100 || (is_search(t) && mode != 10 && p.EXTRACT_SEQ > 0))
        out.push_back({"EXTRACT_FILE", p.EXTRACT_FILE.name});
    if (mode == 99) {
        out.push_back({"binary database index (BDB_ROOT)", p.BDB_INDEX_FILE.name});
        out.push_back({"binary database sequences (BDB_ROOT)", p.BDB_SEQ_FILE.name});
    }
    // The four TARNO files have fixed names, resolved against the working directory.
    if (is_search(t) && p.TARNO_PRINT == 1)
        for (const char* name : {"PROCESSING", "FREQTAB_HISTS", "FREQTAB_OUT", "STAT_DATA"})
            out.push_back({"TARNO_PRINT file", name});
    return out;
}

}  // namespace

void check_outputs_apart(const RunParams& p, const SetupFiles& setup) {
    const std::vector<NamedFile> in = inputs_of(p, setup);
    for (const NamedFile& o : outputs_of(p)) {
        const std::optional<struct stat> os = identity(o);
        // Outputs that do not exist yet, or that are not regular files (a terminal, a device), are
        // never refused.
        if (!os || !S_ISREG(os->st_mode)) continue;
        for (const NamedFile& i : in) {
            const std::optional<struct stat> is = identity(i);
            // Equal device and inode catch the same file reached under another name or through a
            // link.
            if (!is || is->st_dev != os->st_dev || is->st_ino != os->st_ino) continue;
            const std::string named = i.path.empty() ? "" : " " + i.path;
            fatal_exit(-1, o.what + " " + o.path + " is the same file as the " + i.what + named +
                               " this run reads: refused, nothing written\n");
        }
    }
}

void open_report(RunParams& p) {
    if (p.STDOUT_FILE.name.empty()) return;
    p.STDOUT_STAGE = std::make_unique<StagedFile>();
    p.STDOUT_STAGE->open(p.STDOUT_FILE, 1);
    p.STDOUT = p.STDOUT_FILE.get();
}

void finish_outputs(RunParams& p) {
    // A report lost to a full disk must not end as a success, whatever the mode.
    if (std::fflush(std_out) != 0 || std::ferror(std_out) != 0)
        fatal_errno(-1, "Error writing output");
    if (p.STDOUT_STAGE) {
        // Both stdout pointers go back to stdout before the close, so later writes never reach a
        // closed handle.
        std_out = stdout;
        p.STDOUT = stdout;
        // The handle is released so that the record does not close it again; an error from fclose,
        // which can carry a deferred write failure, ends the run before the commit.
        FILE* f = p.STDOUT_FILE.handle.release();
        if (f != nullptr && std::fclose(f) != 0) fatal_errno(-1, "Error writing output");
        p.STDOUT_STAGE->commit();
    }
    commit_staged_outputs();
}

}  // namespace korvex
