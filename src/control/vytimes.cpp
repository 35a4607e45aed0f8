/*
 * Measures CPU and real time with times(), keeping three readings in file-scope optionals: the
 * start, the previous one and the newest. VY_init_times takes the start reading. Each
 * VY_show_times or VY_get_times call goes through read_clock, which takes a new reading, measures
 * it against both the previous and the start readings and then moves the previous reading forward.
 * VY_reset_times empties all three, after which reads give zeros until the clock is started again.
 */
#include "control/vytimes.hpp"

#include <sys/times.h>
#include <unistd.h>

#include <optional>

namespace korvex {

namespace {

struct Reading {
    struct tms cpu {};
    // The return of times() counts ticks from an arbitrary point, so it means something only as a
    // difference between readings.
    clock_t elapsed = 0;
};

Reading take_reading() {
    Reading r;
    r.elapsed = ::times(&r.cpu);
    return r;
}

// The clock runs while the start reading exists.
std::optional<Reading> t_init;
std::optional<Reading> t_last;
std::optional<Reading> t_new;

// Seconds of one tick difference: single-precision ticks over the rate.
float seconds(clock_t ticks) {
    // sysconf is queried on every conversion: 250 ticks at 100 per second give 2.5 seconds.
    return static_cast<float>(ticks) / static_cast<float>(::sysconf(_SC_CLK_TCK));
}

struct Quantities {
    float puser, psys, ptotal, cuser, csys, ctotal, total, elapsed;
};

Quantities between(const Reading& from, const Reading& to) {
    const struct tms& a = from.cpu;
    const struct tms& b = to.cpu;
    Quantities q{};
    q.puser = seconds(b.tms_utime - a.tms_utime);
    q.psys = seconds(b.tms_stime - a.tms_stime);
    // Differences are taken in clock_t before conversion, so the float holds only the small
    // difference and not the large absolute count.
    q.ptotal = seconds((b.tms_utime + b.tms_stime) - (a.tms_utime + a.tms_stime));
    q.cuser = seconds(b.tms_cutime - a.tms_cutime);
    q.csys = seconds(b.tms_cstime - a.tms_cstime);
    q.ctotal = seconds((b.tms_cutime + b.tms_cstime) - (a.tms_cutime + a.tms_cstime));
    q.total = seconds((b.tms_utime + b.tms_stime + b.tms_cutime + b.tms_cstime) -
                      (a.tms_utime + a.tms_stime + a.tms_cutime + a.tms_cstime));
    q.elapsed = seconds(to.elapsed - from.elapsed);
    return q;
}

// Takes a reading and gives the quantities since the previous reading and
// since the start. A stopped clock gives zeros: no caller is meant to read it.
struct Interval {
    Quantities last{}, start{};
};

Interval read_clock() {
    Interval iv;
    // With no start reading, no reading is taken and both sets of quantities stay zero.
    if (!t_init) return iv;
    t_new = take_reading();
    iv.last = between(*t_last, *t_new);
    iv.start = between(*t_init, *t_new);
    // The previous reading advances on every read, so the second of two back-to-back reports shows
    // a near-zero interval since last.
    t_last = t_new;
    return iv;
}

}  // namespace

void VY_init_times() {
    if (t_init) return;
    t_init = take_reading();
    t_last = t_init;
    t_new = t_init;
}

void VY_show_times(FILE* f, int layout) {
    Interval iv = read_clock();
    const Quantities& l = iv.last;
    const Quantities& s = iv.start;
    switch (layout) {
        case 0: std::fprintf(f, "Elapsed time: %6.2f\n", l.elapsed); break;
        case 1:
            // Each quantity since last is paired with the same quantity since start: process CPU,
            // children CPU, total CPU, then elapsed.
            std::fprintf(f, "CPU(P%7.1f%7.1f)(C%7.1f%7.1f)(T%7.1f%7.1f)(E%7.1f%7.1f)\n", l.ptotal,
                         s.ptotal, l.ctotal, s.ctotal, l.total, s.total, l.elapsed, s.elapsed);
            break;
        case 2:
            std::fprintf(f, "         %7s:%7s:%7s|%7s:%7s:%7s:%7s:%7s\n", "user", "sys", "total",
                         "c user", "c sys", "ctotal", "el/tcpu", "cum");
            std::fprintf(f, "Master  :%7.1f:%7.1f:%7.1f|%7.1f:%7.1f:%7.1f|%7.1f:%7.1f\n", l.puser,
                         l.psys, l.ptotal, s.puser, s.psys, s.ptotal, l.elapsed, s.elapsed);
            // The el/tcpu and cum columns carry elapsed time on the master row and total CPU on
            // the children row.
            std::fprintf(f, "Children:%7.1f:%7.1f:%7.1f|%7.1f:%7.1f:%7.1f|%7.1f:%7.1f\n", l.cuser,
                         l.csys, l.ctotal, s.cuser, s.csys, s.ctotal, l.total, s.total);
            break;
        case 3:
            std::fprintf(f,
                         "Cum CPU Time: Parent: %7.1f Child: %7.1f Total: %7.1f Elapsed: %7.1f\n",
                         s.ptotal, s.ctotal, s.total, s.elapsed);
            break;
        default: break;
    }
}

std::string VY_get_times(int layout) {
    Interval iv = read_clock();
    const Quantities& l = iv.last;
    const Quantities& s = iv.start;
    // An unknown layout returns the empty string; 200 bytes hold layout 2's sixteen
    // seven-character fields and their blanks (127 characters), and snprintf truncates anything
    // wider.
    char buf[200] = "";
    switch (layout) {
        case 0: std::snprintf(buf, sizeof buf, "%7.1f", l.elapsed); break;
        case 1:
            std::snprintf(buf, sizeof buf, "%7.1f %7.1f %7.1f %7.1f", l.ptotal, s.ptotal, l.elapsed,
                          s.elapsed);
            break;
        case 2:
            std::snprintf(buf, sizeof buf,
                          "%7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f "
                          "%7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f",
                          l.puser, l.psys, l.ptotal, s.puser, s.psys, s.ptotal, l.elapsed,
                          s.elapsed, l.cuser, l.csys, l.ctotal, s.cuser, s.csys, s.ctotal, l.total,
                          s.total);
            break;
        case 3:
            std::snprintf(buf, sizeof buf, "%7.1f %7.1f %7.1f %7.1f", s.ptotal, s.ctotal, s.total,
                          s.elapsed);
            break;
        default: break;
    }
    return buf;
}

void VY_reset_times() {
    // VY_init_times checks only t_init, so after this reset the next call starts a fresh clock.
    t_init.reset();
    t_last.reset();
    t_new.reset();
}

void VY_start_clock() { VY_init_times(); }

void VY_stop_clock(FILE* f) {
    // The cumulative line is printed before the reset, because later reads give zeros.
    VY_show_times(f, 3);
    VY_reset_times();
}

}  // namespace korvex
