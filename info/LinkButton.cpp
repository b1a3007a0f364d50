#include "info/LinkButton.h"

#include <wx/control.h>

void ShowAsLink(wxButton* button, const wxString& caption)
{
    // GTK buttons ignore an underlined font, but take markup.
    button->SetLabelMarkup("<u>" + wxControl::EscapeMarkup(caption) + "</u>");
    button->SetCursor(wxCURSOR_HAND);
}
