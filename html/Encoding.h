#pragma once
// Reading bytes as a browser reads them. A byte order mark decides the
// encoding (UTF-8, UTF-16LE, UTF-16BE) over anything else; without one, a
// page takes the character set its Content-Type names, else the one a <meta>
// in its first 1,024 bytes declares; a page that declares none is UTF-8 when
// its bytes are valid UTF-8 and Windows-1252 otherwise. Nothing here asks the
// page itself, so a page whose scripts never stop is read like any other.
#include <string>
#include <string_view>

namespace html {

enum class ByteOrderMark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

ByteOrderMark SniffByteOrderMark(std::string_view bytes);

struct DecodedText {
    std::string text;  // valid UTF-8, without the byte order mark
    ByteOrderMark mark = ByteOrderMark::None;
};

// The bytes by their byte order mark, else as UTF-8; each invalid sequence
// reads as U+FFFD. This is how a description is read: the marketplace stores
// it as UTF-8 whatever it declares.
DecodedText DecodeAsBrowser(std::string_view bytes);

// What an encoding's name (a label, in any letter case, blanks around it
// ignored) means for the bytes of a text.
enum class CharsetKind {
    Utf8,             // UTF-8 by one of its names
    Windows1252,      // Windows-1252, which browsers read for ISO-8859-1 and ASCII as well
    AsciiCompatible,  // another encoding, which reads markup as UTF-8 does
    ChangesMarkup,    // an encoding in which the same bytes are other markup (UTF-7, ISO-2022-JP...)
};
CharsetKind ClassifyCharset(std::string_view label);

// The encoding the content of a <meta http-equiv="Content-Type"> names, found
// as browsers find it there ("charset" anywhere, then "="), as written; empty
// when it names none.
std::string CharsetOfMetaContent(std::string_view content);

// The value of the "charset" parameter of a Content-Type header value, as
// written; empty when it has none.
std::string CharsetOfContentType(std::string_view contentType);

// The character set a <meta> in the first 1,024 bytes declares, as written; empty when none.
std::string CharsetOfMeta(std::string_view bytes);

// A page's text in UTF-8. Bytes that are no character of its character set
// become U+FFFD; a byte order mark is dropped.
std::string DecodeDocument(std::string_view bytes, std::string_view contentType);

// Whether a browser reads these bytes, served with no character set (a local
// file), as Windows-1252: they have no byte order mark, declare no character
// set it knows, and are not valid UTF-8.
bool IsUndeclaredWindows1252(std::string_view bytes);

}  // namespace html
