// Start-up benchmark: runs velor-config and a bare Qt MDI window alternately, many times each,
// and reports the medians of (a) wall time from spawn to the mark (first expose, or start-up complete),
// (b) peak RSS and (c) CPU time per run. Needs an X display: run it through tests/bench/startup/run (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run {
    double wallMs = 0;     // spawn to "shown" line
    double reportedMs = 0; // the program's own figure, from its first line of main()
    long peakRssKb = 0;
    double cpuMs = 0; // user + system time of the whole run
    bool ok = false;
};

// marker: "shown" (the main window's first expose) or "started" (start-up complete).
Run runOnce(const char *exe, bool withText, const char *marker = "shown")
{
    Run r;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    char arg0[] = "bench";
    char arg1[32];
    std::snprintf(arg1, sizeof arg1, "--exit-when-%s", marker);
    char arg2[] = "--with-text";
    char *argv[] = {arg0, arg1, withText ? arg2 : nullptr, nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return r;
    }
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) {
        out.append(buf, size_t(n));
        const std::string key = std::string(marker) + " ";
        const auto pos = out.find(key);
        if (pos != std::string::npos && out.find('\n', pos) != std::string::npos) {
            r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            r.reportedMs = std::atof(out.c_str() + pos + key.size());
            r.ok = true;
            break;
        }
    }
    close(pipefd[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.peakRssKb = usage.ru_maxrss;
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    r.ok = r.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_startup: no DISPLAY; run it under Xvfb (tests/bench/startup/run)\n");
        return 2;
    }
    // The bare window is the floor; the same with a menu and a status text shows what loading
    // the text stack costs any real tool.
    // "bare + message" is the bare window followed by velor-config's start-up message box: what
    // start-up complete costs any program that ends it with that box on screen.
    // A fixed empty port table: a run never probes the machine's own serial ports.
    setenv("VELOR_COM_PORTS", "", 1);
    // VELOR_STARTUP_BASELINE=<another velor-config>: that build too, alternated with this one.
    const char *baseline = std::getenv("VELOR_STARTUP_BASELINE");
    // "bare + panel + box" also builds velor-config's own configuration panel, as CONNEXION shows
    // it at start-up, before the box: the floor that holds the specified window's own cost.
    const int N = baseline && *baseline ? 8 : 6;
    const char *programs[8] = {BARE_MDI_EXE,     BARE_MDI_EXE,     BARE_MDI_EXE, PANEL_FLOOR_EXE,
                               VELOR_CONFIG_EXE, VELOR_CONFIG_EXE, baseline,     baseline};
    const bool withText[8] = {false, true, false, false, false, false, false, false};
    const char *markers[8] = {"shown", "shown", "started", "started", "shown", "started", "shown", "started"};
    const char *names[8] = {"bare Qt MDI window",   "bare + menu + text",   "bare + message box",
                            "bare + panel + box",   "velor-config shown",   "velor-config started",
                            "baseline shown",       "baseline started"};
    auto run = [&](int k) { return runOnce(programs[k], withText[k], markers[k]); };
    std::vector<double> wall[8], reported[8], rss[8], cpu[8];
    // One warm-up each, then alternate so that machine noise hits all alike.
    for (int k = 0; k < N; ++k)
        run(k);
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < N; ++k) {
            const Run r = run(k);
            if (!r.ok) {
                std::fprintf(stderr, "bench_startup: %s failed\n", names[k]);
                return 1;
            }
            wall[k].push_back(r.wallMs);
            reported[k].push_back(r.reportedMs);
            rss[k].push_back(double(r.peakRssKb));
            cpu[k].push_back(r.cpuMs);
        }
    }
    auto quartiles = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::pair(v[v.size() / 4], v[(3 * v.size()) / 4]);
    };
    std::printf("%d runs each, medians (spawn->mark: first and third quartiles)\n", runs);
    std::printf("%-22s %14s %15s %18s %14s %8s\n", "program", "spawn->mark ms", "q1-q3", "main()->mark ms",
                "peak RSS MB", "CPU ms");
    for (int k = 0; k < N; ++k) {
        const auto [q1, q3] = quartiles(wall[k]);
        std::printf("%-22s %14.1f %7.1f-%-7.1f %18.1f %14.1f %8.1f\n", names[k], median(wall[k]), q1, q3,
                    median(reported[k]), median(rss[k]) / 1024.0, median(cpu[k]));
    }
    auto ratio = [&](const char *what, int a, int b, const char *note) {
        std::printf("ratio %s: time %.2fx, peak RSS %.2fx, CPU %.2fx%s\n", what, median(wall[a]) / median(wall[b]),
                    median(rss[a]) / median(rss[b]), median(cpu[a]) / median(cpu[b]), note);
    };
    ratio("velor-config shown / bare", 4, 0, "");
    ratio("velor-config started / bare + message box", 5, 2, " (goal <= 1.15x time and RSS, 1.3x CPU)");
    ratio("velor-config shown / bare + menu + text", 4, 1, "");
    ratio("velor-config started / bare + panel + box", 5, 3, " (all but the specified window)");
    ratio("bare + panel + box / bare + message box", 3, 2, " (the specified window alone)");
    if (N == 8) {
        ratio("baseline started / bare + message box", 7, 2, "");
        ratio("velor-config started / baseline started", 5, 7, "");
    }
    return 0;
}
