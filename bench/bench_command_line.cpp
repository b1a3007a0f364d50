// `quillet --check` on a 64 KB description against a plain C program that
// reads the same file and parses it once with gumbo (parse errors off), and
// `quillet --version` on its own. Each run is a whole process: started,
// waited for, its peak resident size read from wait4. The check and its
// yardstick alternate, so drifts in the machine's load fall on both alike;
// their ratio is taken run by run. Needs no display.
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmUps = 3;
constexpr int kRuns = 41;
constexpr std::size_t kDescriptionSize = 64 * 1024;
constexpr double kCheckRatioTarget = 2.0;
constexpr double kCheckPeakTargetMb = 15.0;
constexpr double kVersionTargetMs = 5.0;

struct RunFigures {
    double ms = 0;
    double peakMb = 0;
    int status = -1;
};

// Runs `arguments` with its output thrown away; the exit status, wall time and peak resident size.
RunFigures RunOnce(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    RunFigures figures;
    figures.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    figures.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return figures;
}

// About 64 KB of the program's own gallery scripts, the kind of text sellers check.
std::string Description() {
    std::string pieces;
    for (const auto& entry : fs::directory_iterator(QUILLET_SCRIPT_FIXTURES)) {
        std::ifstream in(entry.path(), std::ios::binary);
        pieces.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (pieces.empty()) throw std::runtime_error("no scripts in " QUILLET_SCRIPT_FIXTURES);
    std::string text = "<div style=\"font-family:Arial\">\n";
    while (text.size() < kDescriptionSize) text += pieces;
    text.resize(kDescriptionSize);
    return text;
}

struct Series {
    std::vector<double> ms, peakMb;
    void Add(const RunFigures& run) {
        ms.push_back(run.ms);
        peakMb.push_back(run.peakMb);
    }
};

const char* Verdict(bool met) { return met ? "within" : "ABOVE"; }

}  // namespace

int main() {
    char pattern[] = "/tmp/quillet-bench-cli-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const std::string file = (dir / "description.htm").string();
    std::ofstream(file, std::ios::binary) << Description();

    const std::vector<std::string> check{QUILLET_PROGRAM, "--check", file};
    const std::vector<std::string> plain{PLAIN_GUMBO_PROGRAM, file};
    const std::vector<std::string> version{QUILLET_PROGRAM, "--version"};

    for (int i = 0; i < kWarmUps; ++i) {
        const RunFigures checked = RunOnce(check);
        if (checked.status != 0 && checked.status != 1) {
            std::fprintf(stderr, "quillet --check %s ended with status %d\n", file.c_str(), checked.status);
            return 1;
        }
        if (RunOnce(plain).status != 0 || RunOnce(version).status != 0) {
            std::fprintf(stderr, "the yardstick or quillet --version failed\n");
            return 1;
        }
    }
    Series checks, plains, versions;
    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run) {
        // Alternate which goes first as well.
        RunFigures a, b;
        if (run % 2 == 0) {
            a = RunOnce(check);
            b = RunOnce(plain);
        } else {
            b = RunOnce(plain);
            a = RunOnce(check);
        }
        checks.Add(a);
        plains.Add(b);
        ratios.push_back(a.ms / b.ms);
        versions.Add(RunOnce(version));
    }
    fs::remove_all(dir);

    const double ratio = Median(ratios);
    const double checkPeak = Median(checks.peakMb);
    const double versionMs = Median(versions.ms);
    std::printf("Command line: whole processes, %d runs each, medians (64 KB description)\n", kRuns);
    std::printf("%-34s %9s %9s\n", "", "wall ms", "peak MB");
    std::printf("%-34s %9.2f %9.1f\n", "quillet --check", Median(checks.ms), checkPeak);
    std::printf("%-34s %9.2f %9.1f\n", "plain C: read + gumbo parse", Median(plains.ms), Median(plains.peakMb));
    std::printf("%-34s %9.2f %9.1f\n", "quillet --version", versionMs, Median(versions.peakMb));
    std::printf("check / plain parse, run by run:   %.2fx   target %.1fx (%s)\n", ratio, kCheckRatioTarget,
                Verdict(ratio <= kCheckRatioTarget));
    std::printf("check peak memory:                 %.1f MB  target %.0f MB (%s)\n", checkPeak, kCheckPeakTargetMb,
                Verdict(checkPeak <= kCheckPeakTargetMb));
    std::printf("quillet --version:                 %.2f ms  target %.0f ms (%s)\n", versionMs, kVersionTargetMs,
                Verdict(versionMs <= kVersionTargetMs));
    return 0;
}
