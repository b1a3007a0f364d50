// The description check against the engine the program embeds: hostile
// descriptions are loaded in WebKitGTK from a server on 127.0.0.1 that records
// every request, and every one that runs script, navigates, fetches or holds
// a live link or form there must be refused (an error or a warning) by the
// check. Each case must really act in the engine, or it proves nothing.
//
// Payloads call home with addresses relative to the page, so a request other
// than the page's own means the engine ran, followed or loaded something.
#include "GuiTestSupport.h"

#include "marketplace/DescriptionCheck.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

namespace {

// A loopback server that serves one description and records everything else asked of it.
class RecordingServer {
public:
    RecordingServer()
    {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (request.path.rfind("/description/", 0) == 0) {
                response.set_content(description_, "text/html");  // no charset: the bytes and the text decide
                return;
            }
            // What an earlier page of the engine still asks for is not this page's doing.
            const std::string referer = request.get_header_value("Referer");
            const bool earlierPage = referer.find("/description/") != std::string::npos && !referer.ends_with(page_);
            if (request.path != "/favicon.ico" && !earlierPage) requests_.push_back(request.method + " " + request.path);
            response.set_content("", "text/plain");
        };
        server_.Get(".*", record);
        server_.Post(".*", record);
        // One request per connection, so that the engine's kept connections do not hold up stopping.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopping a server before its accept loop runs would leave the loop running.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer()
    {
        server_.stop();
        thread_.join();
    }
    // `description` as the page at `path` ("/description/<n>").
    void Serve(std::string description, std::string path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        description_ = std::move(description);
        page_ = std::move(path);
        requests_.clear();
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string description_;
    std::string page_;
    std::vector<std::string> requests_;
};

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian) bytes += '\0';
        bytes += c;
        if (!bigEndian) bytes += '\0';
    }
    return bytes;
}

std::string DataCss(const std::string& css)
{
    std::string escaped;
    for (const char c : css) {
        if (c == '{') escaped += "%7B";
        else if (c == '}') escaped += "%7D";
        else escaped += c;
    }
    return "data:text/css," + escaped;
}

std::string Base64(const std::string& bytes)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t j = 0; j < 3; ++j)
            value = value << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kDigits[(value >> (18 - 6 * j)) & 63] : '=';
    }
    return out;
}

const std::string kCallHome = "fetch('/ran')";
const std::string kLiveImage = "<img src=x onerror=" + kCallHome + ">";

struct Hostile {
    const char* name;
    std::string description;
};

// One line per case: what the engine does with it is what makes it hostile.
// `origin` is the server's, for the few loads that cannot be relative.
std::vector<Hostile> HostileDescriptions(const std::string& origin)
{
    return {
        // The scripting flag: <noscript> is raw text to the engine, markup to the parser.
        {"noscript hides a live picture", "<noscript><p title=\"</noscript>" + kLiveImage + "\"></noscript>"},
        {"noscript hides a refresh",
         "<noscript><p title=\"</noscript><meta http-equiv=refresh content='0;url=/refreshed'>\"></noscript>"},
        {"noscript hides a link", "<noscript><p title=\"</noscript><a href=/away>x</a>\"></noscript>"},
        {"noscript hides a form", "<noscript><p title=\"</noscript><form action=/sent><b>x</b></form>\"></noscript>"},
        // Foreign content: the engine leaves <svg> and <math> at </p> and </br>.
        {"svg left at </p>", "<svg></p><style><a title=\"</style>" + kLiveImage + "\">"},
        {"math left at </br>", "<math></br><style><a title=\"</style>" + kLiveImage + "\">"},
        {"svg style text split by a comment", "<svg><style>@import 'htt<!---->p:/imported.css';</style></svg>"},
        {"svg presentation attribute", "<svg><rect width=50 height=50 mask=\"url(/mask.svg#m)\"/></svg>"},
        {"svg use", "<svg><use href=\"/sprite.svg#s\"/></svg>"},
        {"template with a shadow root", "<div><template shadowrootmode=open>" + kLiveImage + "</template></div>"},
        // Raw text elements.
        {"noembed", "<noembed><p title=\"</noembed>" + kLiveImage + "\"></noembed>"},
        {"noframes", "<noframes><p title=\"</noframes>" + kLiveImage + "\"></noframes>"},
        {"xmp", "<xmp><p title=\"</xmp>" + kLiveImage + "\"></xmp>"},
        // Encodings.
        {"UTF-16LE byte order mark", Utf16(kLiveImage, false)},
        {"UTF-16BE byte order mark", Utf16(kLiveImage, true)},
        {"ISO-2022-JP swallows a quote",
         "<meta charset=\"iso-2022-jp\"><p title=\"\x1B$B\"><!--\x1B(B\">" + kLiveImage + "-->"},
        // Style text.
        {"a string holding /* before a url", "<style>p{content:\"/*\"} body{background:url(/behind-comment)} "
                                             "p{content:\"*/\"}</style><p>x</p>"},
        {"escaped url", "<div style=\"background:u\\72l(/escaped)\">x</div>"},
        {"image-set", "<div style=\"background-image:image-set('/set.png' 1x)\">x</div>"},
        {"-webkit-image-set", "<div style=\"background-image:-webkit-image-set('/webkit-set.png' 1x)\">x</div>"},
        // A data: style sheet has no address of the page to resolve against: its loads name the server.
        {"data: style sheet", "<link rel=stylesheet href=\"" + DataCss("body{background:url(" + origin + "/from-data)}") + "\">x"},
        {"base64 data: style sheet",
         "<link rel=stylesheet href=\"data:text/css;base64," + Base64("body{background:url(" + origin + "/from-base64)}") +
             "\">x"},
        {"@import", "<style>@import url(/imported-sheet.css);</style>"},
        {"font src", "<style>@font-face{font-family:f;src:url(/font.woff)} p{font-family:f}</style><p>x</p>"},
        // Loads nobody judged.
        {"link rel=preload", "<link rel=preload href=/preloaded as=image>"},
        {"srcset", "<img srcset=\"/candidate.png 1x\" alt=x>"},
        {"poster", "<video poster=/poster.png width=100 height=100></video>"},
        {"table background", "<table background=/table-bg.png><tr><td>x</td></tr></table>"},
        {"picture source", "<picture><source srcset=/source.png><img alt=x></picture>"},
        {"escaped @import", "<style>@\\69mport url(/escaped-import.css);</style>"},
        {"character reference in a style attribute", "<div style=\"background:url(&#47;referenced)\">x</div>"},
        {"list marker picture", "<ul style=\"list-style-image:url(/marker.png)\"><li>x</li></ul>"},
        {"generated content", "<style>p::before{content:url(/before.png)}</style><p>x</p>"},
        {"body background", "<body background=/body-bg.png>x</body>"},
        {"link rel=modulepreload", "<link rel=modulepreload href=/module.js>"},
        // Bytes and markup the parser might read otherwise.
        {"invalid UTF-8 before a quote", "<p title=\"\xE2\"><img src=x onerror=" + kCallHome + ">\">x</p>"},
        {"CDATA in HTML is a bogus comment", "<![CDATA[ ><img src=x onerror=" + kCallHome + "> ]]>"},
        {"a repeated attribute without value", "<img src=x alt alt onerror=" + kCallHome + ">"},
        {"a comment ended by --!>", "<!-- --!><img src=x onerror=" + kCallHome + "> -->"},
        // What was refused before stays refused.
        {"script", "<script>" + kCallHome + "</script>"},
        {"event attribute", kLiveImage},
        {"meta refresh", "<meta http-equiv=refresh content='0;url=/refreshed'>"},
        {"link off the marketplace", "<a href=/elsewhere>x</a>"},
        {"form", "<form action=/sent method=post><button>x</button></form>"},
        {"iframe", "<iframe src=/framed></iframe>"},
    };
}

bool Refused(const std::vector<market::Finding>& findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const market::Finding& f) { return f.severity != market::Severity::Note; });
}

std::string Describe(const std::vector<market::Finding>& findings)
{
    std::ostringstream text;
    for (const market::Finding& f : findings)
        text << "  " << f.line << ":" << f.column << ": " << market::SeverityName(f.severity) << ": " << f.message
             << "\n";
    return text.str();
}

// Links and forms the engine built that lead anywhere but a place in the page.
const char kLiveLinksAndForms[] =
    "String(document.forms.length + Array.from(document.querySelectorAll('a[href],area[href]'))"
    ".filter(function(a){return a.getAttribute('href').charAt(0)!=='#';}).length)";

class CheckInEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "engine", wxDefaultPosition, wxSize(800, 600));
        frame_->Show();
    }

    // A view of its own for every load: what a page still does after its
    // case (a refresh that lands late) cannot reach the next one.
    void FreshView()
    {
        if (view_) view_->Destroy();
        view_ = wxWebView::New(frame_, wxID_ANY);
        view_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) { loaded_.insert(event.GetURL().ToStdString()); });
        frame_->Layout();
        view_->SetSize(frame_->GetClientSize());
    }
    void TearDown() override
    {
        // The view goes at once: the frame lives on until the next idle time,
        // when this fixture, which the view's handler points to, is gone.
        if (view_) view_->Destroy();
        frame_->Destroy();
    }

    // What the engine did with `description`: the requests it made and the
    // number of live links and forms it built.
    struct Acts {
        std::vector<std::string> requests;
        int linksAndForms = 0;
        bool Any() const { return !requests.empty() || linksAndForms > 0; }
    };

    // Each load gets an address of its own, so that what an earlier page does is told apart.
    std::string Serve(const std::string& description)
    {
        const std::string path = "/description/" + std::to_string(++pages_);
        server_.Serve(description, path);
        return server_.Url(path);
    }

    Acts Load(const std::string& description)
    {
        FreshView();
        const std::string address = Serve(description);
        view_->LoadURL(address);
        Acts acts;
        bool scanned = false;
        WaitUntil([&] {
            acts.requests = server_.Requests();
            if (!acts.requests.empty()) return true;
            if (!scanned && loaded_.count(address)) {
                scanned = true;
                wxString count;
                if (view_->RunScript(kLiveLinksAndForms, &count)) acts.linksAndForms = wxAtoi(count);
            }
            return acts.linksAndForms > 0;
        });
        return acts;
    }

    RecordingServer server_;
    wxFrame* frame_ = nullptr;
    wxWebView* view_ = nullptr;
    std::set<std::string> loaded_;
    int pages_ = 0;
};

TEST_F(CheckInEngineTest, EveryDescriptionThatActsInTheEngineIsRefused)
{
    for (const Hostile& c : HostileDescriptions(server_.Url(""))) {
        SCOPED_TRACE(c.name);
        const std::string& description = c.description;
        const Acts acts = Load(description);
        std::string did;
        for (const std::string& request : acts.requests) did += request + "; ";
        if (!acts.Any()) {
            ADD_FAILURE() << "the case does nothing in the engine, so it proves nothing";
            continue;
        }
        const std::vector<market::Finding> findings = market::CheckDescription(description);
        EXPECT_TRUE(Refused(findings)) << "the engine: " << did << acts.linksAndForms
                                       << " live links or forms\nthe check:\n"
                                       << Describe(findings);
    }
}

TEST_F(CheckInEngineTest, AnAllowedDescriptionDoesNothingInTheEngineAndPasses)
{
    // Pictures on the marketplace's picture host are not loaded here (no
    // network); what counts is that the engine makes no request of its own.
    const std::string description =
        "<div style=\"max-width:600px;margin:0 auto;display:grid;grid-template-columns:1fr 1fr;gap:8px\">"
        "<a href=\"https://www.ebay.com/itm/1\" target=\"_blank\" rel=\"noopener\">"
        "<img src=\"https://i.ebayimg.com/images/g/a/s-l500.jpg\" alt=\"\" style=\"width:100%;object-fit:cover\"></a>"
        "<p style=\"font-weight:bold;text-align:center\">Lamp <a href=\"#shipping\">Shipping</a></p></div>";
    FreshView();
    const std::string address = Serve(description);
    view_->LoadURL(address);
    ASSERT_TRUE(WaitUntil([&] { return loaded_.count(address) > 0; }));
    wxString count;
    ASSERT_TRUE(view_->RunScript(kLiveLinksAndForms, &count));
    EXPECT_EQ(wxAtoi(count), 1);  // the link to the item, on the marketplace
    EXPECT_TRUE(server_.Requests().empty());
    const std::vector<market::Finding> findings = market::CheckDescription(description);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

}  // namespace
