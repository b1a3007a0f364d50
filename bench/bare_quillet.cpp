// The baseline for the start-up benchmark: the same three windows with the
// same three browser panes as the real program, at the same sizes, built
// directly in code, and the same two addresses loaded at the first showing.
// It does nothing else: no window descriptions, no session fields, no
// templates, no menu, no version note.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/webview.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The "Maker" key of the "[Hosts]" section of ./ses2.ini (empty when absent).
std::string MakerAddress()
{
    std::ifstream in("ses2.ini");
    std::string line;
    bool inHosts = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inHosts = line == "[Hosts]";
        } else if (inHosts && line.starts_with("Maker=")) {
            std::string maker = line.substr(6);
            while (maker.ends_with('/')) maker.pop_back();
            return maker;
        }
    }
    return {};
}

wxWebView* Pane(wxWindow* parent, const wxPoint& position, const wxSize& size)
{
    return wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, position, size, wxWebViewBackendWebKit);
}

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        const std::string maker = MakerAddress();

        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare", wxDefaultPosition, wxSize(785, 629));
        auto* client = new wxPanel(frame);
        wxWebView* preview = Pane(client, wxPoint(10, 30), wxSize(643, 171));
        wxWebView* sponsor = Pane(client, wxPoint(10, 455), wxSize(757, 112));

        auto* capture = new wxDialog(frame, wxID_ANY, "Capture", wxPoint(216, 108), wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        Pane(capture, wxPoint(0, 0), wxSize(515, 403));
        capture->SetClientSize(515, 403);
        auto* about = new wxDialog(frame, wxID_ANY, "About");
        about->SetClientSize(296, 241);

        SetTopWindow(frame);
        frame->Centre();
        frame->Show();
        preview->LoadURL(wxFileSystem::FileNameToURL(wxFileName(wxGetCwd(), "startup.htm")));
        if (maker.empty())
            std::fprintf(stderr, "bare_quillet: ses2.ini sets no [Hosts] Maker; the sponsor pane stays blank\n");
        else
            sponsor->LoadURL(wxString::FromUTF8(maker + "/galmer/customscript.htm"));
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
