#pragma once
// The about window: product name, version of the running program file, the
// maker's notice and two links to the maker's site.
#include <wx/dialog.h>

class wxButton;
class wxStaticBitmap;
class wxStaticText;
struct Hosts;

class Tinfobox : public wxDialog {
public:
    Tinfobox(wxWindow* parent, const Hosts& hosts);

    void spdWebLnkClick();
    void SpeedButton1Click();

    wxStaticText* ProductName = nullptr;
    wxStaticText* laVer = nullptr;
    wxStaticText* lblNotice = nullptr;
    wxStaticBitmap* ProgramIcon = nullptr;
    wxButton* spdWebLnk = nullptr;
    wxButton* SpeedButton1 = nullptr;
    wxButton* OKButton = nullptr;

private:
    const Hosts& hosts_;
};
