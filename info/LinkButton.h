#pragma once
#include <wx/button.h>

// Draws a flat button as a web link: underlined caption, hand cursor. Like a
// link it takes no keyboard focus, neither by a click nor by the Tab key.
void ShowAsLink(wxButton* button, const wxString& caption);
