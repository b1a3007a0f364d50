#pragma once
#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The program's own icon, compiled into the program file.
wxBitmap ProgramIconBitmap();
wxIconBundle ProgramIconBundle();
