/*
 * Lets a benchmark run where no display is set by re-executing itself under xvfb-run, and reduces
 * lists of timings to the figures it prints. EnsureDisplay marks the environment before the exec,
 * so the copy started by xvfb-run finds the mark and reports a still-missing display instead of
 * starting xvfb-run again. Median and Percentile90 each sort their own copy of the samples, and
 * TimingLine combines them with the extremes.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

const char kUnderXvfb[] = "QUILLET_BENCH_UNDER_XVFB";

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

}  // namespace

void EnsureDisplay(char** argv)
{
    if (HasDisplay()) return;
    // Reaching here with the mark set means this is already the copy under xvfb-run; going on
    // would exec it again without end.
    if (std::getenv(kUnderXvfb)) {
        std::fprintf(stderr, "%s: xvfb-run gave no display\n", argv[0]);
        return;
    }
    std::error_code error;
    // The program's own path, not argv[0], so the copy is found even when the program was started
    // through PATH or a relative name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        std::fprintf(stderr, "%s: cannot find the program file: %s\n", argv[0], error.message().c_str());
        return;
    }
    setenv(kUnderXvfb, "1", 1);
    // Xvfb has neither GL nor an accessibility bus; without these the engine
    // stalls or warns at every start.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    // Each of these calls passes 0 as the last argument, so a value the user already set is kept;
    // the copy under xvfb-run inherits all of them.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);

    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24"), const_cast<char*>(self.c_str())};
    for (char** arg = argv + 1; *arg; ++arg) args.push_back(*arg);
    args.push_back(nullptr);
    // Output still in a buffer would be lost when exec replaces the process.
    std::fflush(nullptr);
    execvp(args[0], args.data());
    // execvp returns only on failure, and then EnsureDisplay returns with the display still unset.
    std::fprintf(stderr, "%s: cannot run xvfb-run: %s\n", argv[0], std::strerror(errno));
}

double Median(std::vector<double> samples)
{
    if (samples.empty()) return NAN;
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    // {3, 1, 4, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5.
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

double Percentile90(std::vector<double> samples)
{
    if (samples.empty()) return NAN;
    std::sort(samples.begin(), samples.end());
    // Nearest rank: 10 samples give rank ceil(9) = 9, the ninth smallest, which is samples[8]; one
    // sample gives rank 1.
    const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(samples.size())));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

std::string TimingLine(const std::vector<double>& milliseconds, double targetMilliseconds)
{
    // Checked first because the minimum and maximum lookups below would dereference the end of an
    // empty list.
    if (milliseconds.empty()) return "no samples";
    const double median = Median(milliseconds);
    const double p90 = Percentile90(milliseconds);
    // snprintf cuts a longer line to 159 characters rather than writing past the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms; target %.0f ms: the median %s it",
                  median, p90, *std::min_element(milliseconds.begin(), milliseconds.end()),
                  *std::max_element(milliseconds.begin(), milliseconds.end()), targetMilliseconds,
                  median <= targetMilliseconds ? "meets" : "misses");
    return line;
}
