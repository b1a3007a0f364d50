/*
 * Helpers that let GUI tests drive the wx event loop and stand in for the outside world. WaitUntil
 * and PumpFor keep the event loop turning while a test waits. MessageBoxes answers message dialogs
 * from a queue. ScratchDirectory makes a temporary directory the current one for its lifetime.
 * LoopbackServer, MisbehavingServer and RefusingPort give scripted, broken or absent HTTP peers on
 * 127.0.0.1. DesktopBrowserRecorder changes the environment so opening a web address appends it to
 * a file in the scratch directory, and restores the environment when destroyed.
 */
#include "GuiTestSupport.h"

#include <httplib.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Tests done before the deadline, so even a zero timeout checks the condition once. Each failed
// check yields to pending GUI events and sleeps 2 ms. Returns false only when the deadline passed
// with done still false.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Passing true makes a nested Yield return at once instead of reentering the event loop.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration)
{
    // The condition never holds, so this runs events for the whole duration; the false result is
    // meaningless and dropped.
    WaitUntil([] { return false; }, duration);
}

// Registers itself on construction and unregisters on destruction, so message boxes are
// intercepted exactly while the owning MessageBoxes lives.
class MessageBoxes::Hook : public wxModalDialogHook {
public:
    explicit Hook(MessageBoxes& owner) : owner_(owner) { Register(); }
    ~Hook() override { Unregister(); }

protected:
    // Any value other than wxID_NONE is returned by ShowModal without showing the dialog. Each box
    // is recorded in seen_, then takes the next queued answer, or wxID_OK once the queue is empty.
    // With answers {wxID_NO}, a first box yields wxID_NO and a second wxID_OK.
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;  // other modal windows run for real
        owner_.seen_.push_back({box->GetTitle(), box->GetMessage()});
        if (owner_.answers_.empty()) return wxID_OK;
        const int answer = owner_.answers_.front();
        owner_.answers_.erase(owner_.answers_.begin());
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    MessageBoxes& owner_;
};

// The destructor is defaulted here, where Hook is complete, so the unique_ptr can delete it.
MessageBoxes::MessageBoxes() : hook_(std::make_unique<Hook>(*this)) {}
MessageBoxes::~MessageBoxes() = default;

// Saves the current directory, then makes a fresh temporary one current, so relative file names
// used by the code under test land inside it.
ScratchDirectory::ScratchDirectory()
{
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-gui-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
}

// Restores the old directory first. It then gives the owner full rights on the top directory
// again, so the tree can still be removed if a test took those rights away. Errors are ignored so
// the destructor never throws.
ScratchDirectory::~ScratchDirectory()
{
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::Read(const std::string& name) const
{
    return ReadFile(path_ / name);
}

// Relative to the scratch path, not the current directory; replaces any existing content byte for
// byte.
void ScratchDirectory::Write(const std::string& name, const std::string& content) const
{
    std::ofstream(path_ / name, std::ios::binary) << content;
}

// Copies the whole file's bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>())
{
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::string query;
        // request.params is sorted by name, so the query is rebuilt in that order: "?b=2&a=1"
        // becomes "a=1&b=2". An empty value drops its "=" except for sasl, so "?x=&sasl=" becomes
        // "sasl=&x".
        for (const auto& [name, value] : request.params) {
            if (!query.empty()) query += '&';
            query += name;
            if (!value.empty() || name == "sasl") query += "=" + value;
        }
        const std::string full = query.empty() ? request.path : request.path + "?" + query;
        Route reply;
        {
            std::unique_lock lock(mutex_);
            // Counted under the rebuilt key even when the request ends in 404 or matches by path
            // alone.
            ++hits_[full];
            auto route = routes_.find(full);
            // A route registered without a query answers that path with any query.
            if (route == routes_.end()) route = routes_.find(request.path);
            if (route == routes_.end()) {
                response.status = 404;
                response.set_content("<html><body><h1>Not Found</h1></body></html>", "text/html");
                return;
            }
            if (route->second.held) {
                const std::string key = route->first;
                // The wait releases the lock, so other requests and Release can proceed. It ends
                // on Release or when the server is stopping.
                released_.wait(lock, [&] { return stopping_ || !routes_[key].held; });
            }
            // Copied under the lock so the delay and the reply happen unlocked, and a route
            // replaced while the request was held is the one served.
            reply = routes_[route->first];
        }
        if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
        response.status = reply.status;
        if (!reply.location.empty()) response.set_header("Location", reply.location);
        response.set_content(reply.body, reply.contentType);
    });
    // One request per connection: the engine keeps connections open, which
    // would hold up stopping the server until their keep-alive ran out.
    server_->set_keep_alive_max_count(1);
    // Port 0 semantics: httplib picks any free port on loopback and reports it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stopping a server whose thread has not yet entered its accept loop would
    // leave that loop running for ever: wait until it runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Handlers blocked on a held route are woken before stop, so none is left waiting while the server
// shuts down and the thread is joined.
LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
}

// Replaces any route under the same key, and clears a hold. Route fields are body, content type,
// status, Location, delay and held.
void LoopbackServer::Page(const std::string& pathAndQuery, std::string body, std::string contentType, int status)
{
    std::lock_guard lock(mutex_);
    routes_[pathAndQuery] = Route{std::move(body), std::move(contentType), status, "", {}, false};
}

void LoopbackServer::Redirect(const std::string& pathAndQuery, std::string location)
{
    std::lock_guard lock(mutex_);
    routes_[pathAndQuery] = Route{"", "text/html", 302, std::move(location), {}, false};
}

void LoopbackServer::SlowPage(const std::string& pathAndQuery, std::string body, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    routes_[pathAndQuery] = Route{std::move(body), "text/html; charset=utf-8", 200, "", delay, false};
}

void LoopbackServer::HeldPage(const std::string& pathAndQuery, std::string body)
{
    std::lock_guard lock(mutex_);
    routes_[pathAndQuery] = Route{std::move(body), "text/html; charset=utf-8", 200, "", {}, true};
}

// An unregistered key is added here as a default-built Route.
void LoopbackServer::Release(const std::string& pathAndQuery)
{
    {
        std::lock_guard lock(mutex_);
        routes_[pathAndQuery].held = false;
    }
    released_.notify_all();
}

std::string LoopbackServer::Host() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Url(const std::string& pathAndQuery) const
{
    return "http://" + Host() + pathAndQuery;
}

std::string LoopbackServer::HostsSection(const std::string& itemHost) const
{
    return "[Hosts]\nItem=" + (itemHost.empty() ? Host() : itemHost) + "\nSearch=" + Host() + "\nImages=" + Host() +
           "\nMaker=http://" + Host() + "\n";
}

// Keys follow the rebuilt form, with parameters sorted by name.
int LoopbackServer::Requests(const std::string& pathAndQuery) const
{
    std::lock_guard lock(mutex_);
    const auto hit = hits_.find(pathAndQuery);
    return hit == hits_.end() ? 0 : hit->second;
}

// Binding port 0 lets the kernel choose a free port, which getsockname reads back. After close
// nothing listens there, so connections are refused unless something else takes the port.
int RefusingPort()
{
    // Bind a port and close it again: nothing listens there afterwards.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Listens on a kernel-chosen loopback port and serves on its own thread until destroyed.
MisbehavingServer::MisbehavingServer(Behaviour behaviour)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    thread_ = std::thread([this, behaviour] { Serve(behaviour); });
}

// Every behaviour but ResetAtOnce first reads up to 4096 bytes, waiting at most 2 s. Silent keeps
// the connection open without answering. The other behaviours reset it.
void MisbehavingServer::Serve(Behaviour behaviour)
{
    for (;;) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;  // the listener was shut down
        if (behaviour != ResetAtOnce) {
            char request[4096];
            const timeval wait{2, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            (void)!recv(client, request, sizeof request, 0);
        }
        ++connections_;
        if (behaviour == Silent) {
            held_.push_back(client);
            continue;
        }
        // A zero linger time makes close send a reset instead of an orderly shutdown.
        const linger abort{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(client);
    }
}

MisbehavingServer::~MisbehavingServer()
{
    // On Linux this makes the pending accept fail, which ends Serve before the join.
    shutdown(listener_, SHUT_RDWR);  // ends the blocked accept
    thread_.join();
    close(listener_);
    for (int client : held_) close(client);
}

// The port is read back from the listener, since it was chosen at bind time.
std::string MisbehavingServer::Host() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

std::string MisbehavingServer::Url(const std::string& pathAndQuery) const
{
    return "http://" + Host() + pathAndQuery;
}

// Writes a script that appends its first argument as a line to opened.txt. It also writes a
// desktop entry and a mimeapps.list that make the script the http and https handler. Then it
// points BROWSER and the XDG homes at them and unsets the desktop session variables.
DesktopBrowserRecorder::DesktopBrowserRecorder(const ScratchDirectory& dir) : dir_(dir)
{
    const auto recorder = dir_.Path() / "record-browser";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_.Path() / "opened.txt").string()
                            << "'\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const auto data = dir_.Path() / "xdg-data";
    const auto config = dir_.Path() / "xdg-config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    std::ofstream(data / "applications" / "recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                                               "x-scheme-handler/https=recorder.desktop\n";
    // XDG_DATA_DIRS stays: the engine's own processes need what the system keeps there.
    const std::pair<const char*, std::optional<std::string>> environment[] = {
        {"BROWSER", recorder.string()},
        {"XDG_DATA_HOME", data.string()},
        {"XDG_CONFIG_HOME", config.string()},
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"DESKTOP_SESSION", std::nullopt},
    };
    for (const auto& [name, value] : environment) {
        const char* previous = getenv(name);
        // The earlier value, or its absence, is kept so the destructor restores exactly that.
        saved_[name] = previous ? std::optional<std::string>(previous) : std::nullopt;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
}

DesktopBrowserRecorder::~DesktopBrowserRecorder()
{
    for (const auto& [name, value] : saved_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

std::string DesktopBrowserRecorder::WaitForOpened(std::size_t count) const
{
    auto lines = [this] {
        const std::string text = Opened();
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // Counts recorded lines; waits until at least count addresses are recorded, and returns the
    // file content even if the wait timed out.
    WaitUntil([&] { return lines() >= count; });
    return Opened();
}
