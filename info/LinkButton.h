#pragma once
#include <wx/button.h>

// Draws a flat button as a web link: underlined caption, hand cursor.
void ShowAsLink(wxButton* button, const wxString& caption);
