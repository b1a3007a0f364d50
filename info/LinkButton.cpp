#include "info/LinkButton.h"

namespace {

wxString EscapeMarkup(const wxString& text)
{
    wxString escaped;
    for (const wxUniChar c : text) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else escaped += c;
    }
    return escaped;
}

}  // namespace

void ShowAsLink(wxButton* button, const wxString& caption)
{
    // GTK buttons ignore an underlined font, but take markup.
    button->SetLabelMarkup("<u>" + EscapeMarkup(caption) + "</u>");
    button->SetCursor(wxCURSOR_HAND);
    button->SetCanFocus(false);           // the toolkit's focus chain and clicks
    button->DisableFocusFromKeyboard();   // wx's choice of a window's first focus
}
