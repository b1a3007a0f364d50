#pragma once
// Shared pieces of the GUI tests: waiting on the real event loop, answering
// modal message boxes, a scratch working directory and a loopback web server.
#include "tests/TextCount.h"

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

// Runs the event loop until `done` holds or `timeout` passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the event loop for a moment (for "nothing more happens" checks).
void PumpFor(std::chrono::milliseconds duration);

// Every message box shown while it lives is recorded and answered with the
// next queued answer (wxID_OK when none is queued), so no test waits for a person.
class MessageBoxes {
public:
    MessageBoxes();
    ~MessageBoxes();
    struct Shown {
        wxString caption;
        wxString message;
    };
    void Answer(int id) { answers_.push_back(id); }
    const std::vector<Shown>& Seen() const { return seen_; }

private:
    class Hook;
    std::unique_ptr<Hook> hook_;
    std::vector<int> answers_;
    std::vector<Shown> seen_;
};

// A fresh temporary directory made the current directory for the test's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::filesystem::path& Path() const { return path_; }
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// A web server on 127.0.0.1 serving fixed pages by path ("/x?y" matches the
// path plus query exactly, else the path alone) and counting requests.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    void Page(const std::string& pathAndQuery, std::string body, std::string contentType = "text/html; charset=utf-8",
              int status = 200);
    // A redirect (302) to `location`.
    void Redirect(const std::string& pathAndQuery, std::string location);
    // A page that is answered only after `delay`.
    void SlowPage(const std::string& pathAndQuery, std::string body, std::chrono::milliseconds delay);
    // A page that is answered only once Release(pathAndQuery) is called (or the server stops).
    void HeldPage(const std::string& pathAndQuery, std::string body);
    void Release(const std::string& pathAndQuery);
    int Port() const { return port_; }
    std::string Host() const;  // "127.0.0.1:<port>"
    std::string Url(const std::string& pathAndQuery) const;
    // A session file's "[Hosts]" section pointing every host of the program
    // here, or item pages at `itemHost` when one is given.
    std::string HostsSection(const std::string& itemHost = "") const;
    int Requests(const std::string& pathAndQuery) const;

private:
    struct Route {
        std::string body, contentType;
        int status;
        std::string location;
        std::chrono::milliseconds delay{0};
        bool held = false;
    };
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
    std::condition_variable released_;
    bool stopping_ = false;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
int RefusingPort();

// A server on 127.0.0.1 that never answers: it accepts every connection and
// resets it (SO_LINGER 0) at once or once the request is read, or reads the
// request and then holds the connection open, silent, until it is stopped.
class MisbehavingServer {
public:
    enum Behaviour { ResetAtOnce, ResetAfterRequest, Silent };
    explicit MisbehavingServer(Behaviour behaviour);
    ~MisbehavingServer();
    std::string Host() const;  // "127.0.0.1:<port>"
    std::string Url(const std::string& pathAndQuery) const;
    int Connections() const { return connections_; }

private:
    void Serve(Behaviour behaviour);
    int listener_ = -1;
    std::thread thread_;
    std::atomic<int> connections_{0};
    std::vector<int> held_;  // silent connections, closed when the server stops
};

std::string ReadFile(const std::filesystem::path& path);

// The desktop's browser hand-off, recorded while it lives: every address
// xdg-open is asked to open lands as one line in `opened.txt` of `dir`.
// Outside a known desktop xdg-open gives a web address to the user's
// registered handler for its scheme, else to $BROWSER: the recorder is both,
// so no browser installed on the machine can take a link instead.
class DesktopBrowserRecorder {
public:
    explicit DesktopBrowserRecorder(const ScratchDirectory& dir);
    ~DesktopBrowserRecorder();
    // The addresses handed over so far, each followed by a line break.
    std::string Opened() const { return dir_.Read("opened.txt"); }
    // Waits until `count` addresses have been handed over; all of them.
    std::string WaitForOpened(std::size_t count) const;

private:
    const ScratchDirectory& dir_;
    std::map<std::string, std::optional<std::string>> saved_;  // the environment it changed
};
