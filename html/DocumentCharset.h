#pragma once
// Reading a document's bytes as a browser does: by the byte-order mark, else
// the character set its Content-Type names, else a <meta> declaration in its
// first 1,024 bytes; a document that declares none is UTF-8 when its bytes
// are valid UTF-8 and Windows-1252 otherwise. Nothing here asks the page
// itself, so a page whose scripts never stop is read like any other.
#include <string>
#include <string_view>

namespace html {

// The character set `contentType` (a Content-Type header value) names, as written; empty when none.
std::string CharsetOfContentType(std::string_view contentType);

// The character set a <meta> in the first 1,024 bytes declares, as written; empty when none.
std::string CharsetOfMeta(std::string_view bytes);

// The document's text in UTF-8. Bytes that are no character of its character
// set become U+FFFD; a byte-order mark is dropped.
std::string DecodeDocument(std::string_view bytes, std::string_view contentType);

}  // namespace html
