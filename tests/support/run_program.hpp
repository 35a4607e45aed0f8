#pragma once
// Runs the built program as a child process in a given directory, with
// KORVEXDIR set, standard input from /dev/null, and its output streams and
// peak memory collected.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvex::test {

// The program these tests were built with: vector kernels or plain.
inline std::string program_under_test() {
    return std::string(KORVEX_BINARY_DIR) + (KORVEX_VECTOR ? "/korvex" : "/korvex-scalar");
}

inline std::string setup_under_test() { return std::string(KORVEX_BINARY_DIR) + "/setup"; }

struct ChildRun {
    int status = -1;       // exit status, or -1 when the child did not exit
    std::string out, err;  // its standard output and error
    long max_rss_kb = 0;   // its peak resident memory
};

inline std::string whole_text(FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

inline ChildRun run_child(const std::string& dir, const std::vector<std::string>& args,
                          const std::string& korvexdir = setup_under_test()) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const std::string prog = program_under_test();
    std::vector<char*> argv{const_cast<char*>(prog.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(::fileno(out), 1) < 0 ||
            ::dup2(::fileno(err), 2) < 0 || ::chdir(dir.c_str()) != 0 ||
            ::setenv("KORVEXDIR", korvexdir.c_str(), 1) != 0)
            ::_exit(127);
        ::execv(prog.c_str(), argv.data());
        ::_exit(127);
    }
    ChildRun r;
    int wstatus = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &wstatus, 0, &usage) == pid) {
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.max_rss_kb = usage.ru_maxrss;
    }
    r.out = whole_text(out);
    r.err = whole_text(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

}  // namespace korvex::test
