/*
 * Decodes the embedded PNG into a bitmap once per process and hands out copies of it. The icon
 * bundle is built anew from that same bitmap on each call.
 */
#include "app/ProgramIcon.h"

#include "IconImages.h"

#include <wx/image.h>
#include <wx/mstream.h>

wxBitmap ProgramIconBitmap()
{
    static const wxBitmap bitmap = [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        const std::string_view png = quillet_icons::quillet32();
        wxMemoryInputStream stream(png.data(), png.size());
        return wxBitmap(wxImage(stream, wxBITMAP_TYPE_PNG));
    }();
    return bitmap;
}

wxIconBundle ProgramIconBundle()
{
    wxIcon icon;
    icon.CopyFromBitmap(ProgramIconBitmap());
    return wxIconBundle(icon);
}
