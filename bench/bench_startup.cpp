// Start-up of the real program against a bare program that creates the same
// windows and browser panes and loads the same two pages, and nothing else.
//
// Each run starts one program in a fresh working directory whose session file
// points the maker's site at a server on 127.0.0.1. The start-up time ends when
// that server receives the request for the sponsor page, the last navigation
// of the first showing. The program is then given a moment to finish loading,
// its process tree's peak resident sizes are read, and it is terminated; its
// own peak comes from wait4. The two programs alternate, so drifts in the
// machine's load fall on both alike.
#include "BenchSupport.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 9;
constexpr auto kSettle = std::chrono::milliseconds(700);       // after the sponsor request, before sampling
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kExitTimeout = std::chrono::seconds(5);
constexpr double kTimeTarget = 1.2;
constexpr double kMemoryTarget = 1.15;
const char kSponsorPath[] = "/galmer/customscript.htm";

const char kSponsorPage[] =
    "<html><head><title>Sponsors</title></head><body style=\"margin:4px;font:12px sans-serif\">"
    "<b>Custom scripts</b> for your auctions: galleries, counters and more.</body></html>";

// The sponsor page's server; it notes when the page is asked for.
class SponsorServer {
public:
    SponsorServer()
    {
        server_.Get(kSponsorPath, [this](const httplib::Request&, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                if (!requestedAt_) requestedAt_ = Clock::now();
            }
            requested_.notify_all();
            response.set_content(kSponsorPage, "text/html; charset=utf-8");
        });
        server_.set_keep_alive_max_count(1);  // lets stop() return without waiting out keep-alives
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing until the accept loop runs, which would then never end.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SponsorServer()
    {
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void Reset()
    {
        std::lock_guard lock(mutex_);
        requestedAt_.reset();
    }
    // The time of the first request since Reset, waiting up to `timeout` for it.
    std::optional<Clock::time_point> WaitForRequest(Clock::duration timeout)
    {
        std::unique_lock lock(mutex_);
        requested_.wait_for(lock, timeout, [this] { return requestedAt_.has_value(); });
        return requestedAt_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable requested_;
    std::optional<Clock::time_point> requestedAt_;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh working directory with the start page and a session file; removed at the end.
class WorkingDirectory {
public:
    WorkingDirectory(const std::string& startPage, const std::string& maker)
    {
        std::string pattern = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a working directory in " + pattern);
        path_ = pattern;
        std::ofstream(path_ / "startup.htm", std::ios::binary) << startPage;
        std::ofstream(path_ / "ses2.ini", std::ios::binary)
            << "[Hosts]\nItem=127.0.0.1:9\nSearch=127.0.0.1:9\nImages=127.0.0.1:9\nMaker=" << maker << "\n";
    }
    ~WorkingDirectory()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Parent and peak resident size (kB) of every process now running.
struct ProcessInfo {
    pid_t parent = 0;
    long peakKb = 0;
    std::string name;
};

std::map<pid_t, ProcessInfo> AllProcesses()
{
    std::map<pid_t, ProcessInfo> processes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        // The parent is the second field after the command name, which may hold blanks and parentheses.
        const std::string stat = ReadText(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        ProcessInfo info{parent, 0, ReadText(entry.path() / "comm")};
        if (info.name.ends_with('\n')) info.name.pop_back();
        std::istringstream status(ReadText(entry.path() / "status"));
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) info.peakKb = std::atol(line.c_str() + 6);
        }
        processes[pid] = info;
    }
    return processes;
}

// `root` and every process descended from it.
std::vector<pid_t> ProcessTree(pid_t root, const std::map<pid_t, ProcessInfo>& processes)
{
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, info] : processes)
            if (info.parent == tree[i]) tree.push_back(pid);
    }
    return tree;
}

struct RunFigures {
    double startMs = 0;
    double programPeakMb = 0;  // the program process alone, from wait4
    double treePeakMb = 0;     // the sum over the program and its helper processes
    std::string tree;          // the names of those processes
};

bool Alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

// Waits for `pid` (a child of this process) to end; true with its usage when it did in time.
bool WaitForExit(pid_t pid, rusage& usage, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < deadline) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno == ECHILD)) return done == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Ends the program, then the helper processes it leaves behind. This process
// is a child subreaper, so those helpers become its children once the program
// is gone and are reaped here.
double Terminate(pid_t program, const std::vector<pid_t>& helpers)
{
    rusage usage{};
    kill(program, SIGTERM);
    if (!WaitForExit(program, usage, kExitTimeout)) {
        kill(program, SIGKILL);
        WaitForExit(program, usage, kExitTimeout);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (pid_t helper : helpers) {
        while (Alive(helper) && Clock::now() < deadline) {
            waitpid(helper, nullptr, WNOHANG);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (Alive(helper)) {
            kill(helper, SIGKILL);
            waitpid(helper, nullptr, 0);
        }
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::optional<RunFigures> RunOnce(const std::string& program, const std::string& startPage, SponsorServer& server)
{
    WorkingDirectory dir(startPage, server.Base());
    const std::string log = (dir.Path() / "output.log").string();
    server.Reset();

    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    const auto requested = server.WaitForRequest(kStartTimeout);
    std::optional<RunFigures> figures;
    if (requested) {
        std::this_thread::sleep_for(kSettle);
        figures.emplace();
        figures->startMs = std::chrono::duration<double, std::milli>(*requested - started).count();
    }
    const auto processes = AllProcesses();
    std::vector<pid_t> tree = ProcessTree(pid, processes);
    if (figures) {
        for (pid_t member : tree) {
            const auto found = processes.find(member);
            if (found == processes.end()) continue;
            figures->treePeakMb += static_cast<double>(found->second.peakKb) / 1024.0;
            figures->tree += (figures->tree.empty() ? "" : ", ") + found->second.name;
        }
    }
    tree.erase(tree.begin());
    const double programPeak = Terminate(pid, tree);
    if (!figures) {
        std::fprintf(stderr, "%s: no request for the sponsor page within %lld s; its output:\n%s\n", program.c_str(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kStartTimeout).count()),
                     ReadText(log).c_str());
        return std::nullopt;
    }
    figures->programPeakMb = programPeak;
    return figures;
}

struct Series {
    std::vector<double> startMs, programPeakMb, treePeakMb;
    std::string tree;

    void Add(const RunFigures& run)
    {
        startMs.push_back(run.startMs);
        programPeakMb.push_back(run.programPeakMb);
        treePeakMb.push_back(run.treePeakMb);
        tree = run.tree;
    }
};

void PrintRow(const char* what, const char* unit, const std::vector<double>& real, const std::vector<double>& bare,
              double target)
{
    const double realMedian = Median(real);
    const double bareMedian = Median(bare);
    const double ratio = realMedian / bareMedian;
    std::printf("%-34s %9.1f %-2s %9.1f %-2s %7.2fx", what, realMedian, unit, bareMedian, unit, ratio);
    if (target > 0)
        std::printf("   target %.2fx (%s)", target, ratio <= target ? "within" : "above");
    std::printf("\n");
}

}  // namespace

int main(int, char** argv)
{
    EnsureDisplay(argv);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    signal(SIGPIPE, SIG_IGN);

    const std::string startPage = ReadText(QUILLET_STARTUP_PAGE);
    const std::string programs[2] = {QUILLET_PROGRAM, BARE_PROGRAM};
    SponsorServer server;

    // One untimed start of each first, so both meet warm file caches.
    for (const std::string& program : programs) {
        if (!RunOnce(program, startPage, server)) return 1;
    }
    Series series[2];
    for (int run = 0; run < kRuns; ++run) {
        // Alternate which program goes first as well.
        for (int k = 0; k < 2; ++k) {
            const int which = (run + k) % 2;
            const auto figures = RunOnce(programs[which], startPage, server);
            if (!figures) return 1;
            series[which].Add(*figures);
        }
    }

    std::printf("Start-up: launch to the sponsor page request; peak memory %lld ms after it (%d runs each, "
                "alternating; medians)\n",
                static_cast<long long>(kSettle.count()), kRuns);
    std::printf("%-34s %12s %12s %8s\n", "", "quillet", "bare", "ratio");
    PrintRow("time to sponsor request", "ms", series[0].startMs, series[1].startMs, kTimeTarget);
    PrintRow("peak RSS, program process", "MB", series[0].programPeakMb, series[1].programPeakMb, kMemoryTarget);
    PrintRow("peak RSS summed over process tree", "MB", series[0].treePeakMb, series[1].treePeakMb, kMemoryTarget);
    std::printf("(summed over quillet: %s; bare: %s; pages shared between processes count in each)\n",
                series[0].tree.c_str(), series[1].tree.c_str());
    // The fastest runs are the ones least disturbed by the rest of the machine.
    const double realBest = *std::min_element(series[0].startMs.begin(), series[0].startMs.end());
    const double bareBest = *std::min_element(series[1].startMs.begin(), series[1].startMs.end());
    std::printf("fastest start-up: quillet %.1f ms, bare %.1f ms, ratio %.2fx\n", realBest, bareBest,
                realBest / bareBest);
    for (int which = 0; which < 2; ++which) {
        std::printf("start-up times, %s, ms:", which == 0 ? "quillet" : "bare");
        for (double ms : series[which].startMs) std::printf(" %.0f", ms);
        std::printf("\n");
    }
    return 0;
}
