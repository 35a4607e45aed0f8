/*
 * Loads the gap-penalty defaults file and later copies the matching row into the run parameters.
 * GetGaps reads lines until end of file or a blank line and skips lines starting with '#'. It
 * splits each remaining line on ':' and newline, and stores the mode, the matrix name and four
 * penalties scaled by the PRECISION in force; any bad line stops the load with SUCCESS -1.
 * setgapdefs folds MODE 200/210 to 0 and 202/212 to 2, then takes the first row matching that key
 * and the MATRIX_FILE name.
 */
#include "control/gapdefs.hpp"

#include <cerrno>
#include <cstdio>

#include "control/keywords.hpp"
#include "control/vyutil.hpp"

namespace korvex {

std::shared_ptr<GapDefsTable> GetGaps(const std::string& path, RunParams& p) {
    if (p.VERBOSE > 50) std::fputs("###Now in GetGaps \n", std_err);
    FilePtr f(VYfopen(path.c_str(), "r", 0));
    if (!f) {
        VYerror("Error opening gapdefs file");
        p.SUCCESS = -1;
        return nullptr;
    }
    if (p.VERBOSE > 50) std::fputs("Allocating gaps array structure \n", std_err);
    auto table = std::make_shared<GapDefsTable>();
    // MAX_GAPDEFS only sets the reserved capacity: zero or a negative value reserves nothing, and
    // the table still grows past it.
    table->entries.reserve(static_cast<size_t>(p.MAX_GAPDEFS > 0 ? p.MAX_GAPDEFS : 0));
    std::string line;
    for (int lineno = 1; read_text_line(f.get(), line); ++lineno) {
        // A line starting with a newline ends the table, and any later lines are not read.
        if (!line.empty() && line[0] == '\n') break;  // an empty line ends the file
        if (!line.empty() && line[0] == '#') continue;
        TokenList t = VYgettokens(":\n", line);
        if (t.ntok == 0) {
            errno = 0;  // not a system failure
            VYerror("Error decoding gap penalties");
            p.SUCCESS = -1;
            return nullptr;
        }
        if (t.ntok < 6) {
            std::fprintf(std_err, "Gap defaults line %d has %d of the 6 fields: %s\n", lineno,
                         t.ntok, path.c_str());
            p.SUCCESS = -1;
            return nullptr;
        }
        // Fields after the sixth are ignored.
        table->entries.push_back({read_int(t.tok[0].c_str()), t.tok[1],
                                  read_real_scaled(t.tok[2].c_str(), p.PRECISION),
                                  read_real_scaled(t.tok[3].c_str(), p.PRECISION),
                                  read_real_scaled(t.tok[4].c_str(), p.PRECISION),
                                  read_real_scaled(t.tok[5].c_str(), p.PRECISION)});
    }
    table->entries.shrink_to_fit();
    p.SUCCESS = 1;
    p.NGAPDEFS = static_cast<int>(table->entries.size());
    return table;
}

void setgapdefs(RunParams& p) {
    int key = p.MODE;
    if (key == 200 || key == 210) key = 0;
    if (key == 202 || key == 212) key = 2;
    // Nothing is written unless USE_GAPDEFS is exactly 1 and a table was loaded; the penalties
    // then keep their earlier values, as they do when no row matches.
    if (p.USE_GAPDEFS != 1 || !p.GAPDEFS) return;
    for (const GapDefault& g : p.GAPDEFS->entries) {
        if (g.mode == key && g.matrix_file == p.MATRIX_FILE.name) {
            p.LD_PEN = g.ld_pen;
            p.LI_PEN = g.li_pen;
            p.FS_PEN = g.fs_pen;
            p.FSE_PEN = g.fse_pen;
            return;
        }
    }
}

}  // namespace korvex
