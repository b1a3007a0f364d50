#pragma once
// The bytes of an HTML text read as a browser reads them: a byte order mark
// decides the encoding (UTF-8, UTF-16LE, UTF-16BE) over anything the text
// declares; without one the text is taken as UTF-8, each invalid sequence
// read as U+FFFD.
#include <string>
#include <string_view>

namespace html {

enum class ByteOrderMark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct DecodedText {
    std::string text;  // valid UTF-8, without the byte order mark
    ByteOrderMark mark = ByteOrderMark::None;
};

DecodedText DecodeAsBrowser(std::string_view bytes);

// What an encoding named in the text (<meta charset>) means for it.
enum class CharsetKind {
    Utf8,           // what the text is
    AsciiCompatible,  // another encoding, which reads markup as UTF-8 does
    ChangesMarkup,  // an encoding in which the same bytes are other markup (UTF-7, ISO-2022-JP...)
};
CharsetKind ClassifyCharset(std::string_view label);

// The encoding the content of a <meta http-equiv="Content-Type"> names, found
// as browsers find it there ("charset" anywhere, then "="), or empty when it
// names none. A Content-Type header is read by CharsetOfContentType
// (DocumentCharset.h), which wants the parameter after a ";".
std::string CharsetOfMetaContent(std::string_view content);

}  // namespace html
