/*
 * Checks that html::DecodeDocument turns a page's raw bytes into UTF-8 text, and that
 * html::CharsetOfContentType finds the charset parameter in a header value. The decoder picks the
 * character set in this order: a byte-order mark, then the header's charset, then a meta
 * declaration in the first 1,024 bytes, then UTF-8 if the bytes are valid UTF-8, and Windows-1252
 * if they are not. One table holds the decoding rows, and a loop runs each row, with a trace
 * naming the row so that a failure shows which one broke.
 */
#include "html/DocumentCharset.h"

#include <gtest/gtest.h>
#include <string>

using namespace std::string_literals;

namespace {

// One decoding row. The what field names the case, bytes is the raw input, contentType is the
// header value as received (empty when there is none) and text is the UTF-8 the decoder must
// return.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string contentType;
    std::string text;
};

// "CÂBLE" and "Café" as the bytes of each character set.
const std::string kLatin1 = "C\xC2" "BLE caf\xE9";
// kUtf8 is both the expected result for kLatin1 read as Windows-1252 and an input that must pass
// through unchanged, so most rows compare against it.
const std::string kUtf8 = "C\xC3\x82" "BLE caf\xC3\xA9";

TEST(DocumentCharset, ReadsTheBytesByTheirDeclarationOrAsBrowsersGuess)
{
    // The declaration is plain ASCII, so it comes back byte for byte while the bytes after it are
    // converted.
    const std::string metaLatin1 = "<meta charset=\"iso-8859-1\">";
    // Rows that hold NUL bytes use std::string literals with the s suffix, because a plain char
    // literal converted to std::string would stop at the first NUL. In the row with 1,100 spaces,
    // the meta starts past the 1,024-byte window, so the lone byte after it is converted as
    // undeclared bytes are.
    const DecodeCase cases[] = {
        {"undeclared UTF-8", kUtf8, "text/html", kUtf8},
        {"undeclared Latin-1 is Windows-1252", kLatin1, "text/html", kUtf8},
        {"undeclared, 0x80..0x9F are Windows-1252's", "\x80 \x93q\x94", "text/html",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"no Content-Type at all (a local file)", kLatin1, "", kUtf8},
        {"declared ISO-8859-1 is read as Windows-1252", "\x80" + kLatin1, "text/html; charset=ISO-8859-1",
         "\xE2\x82\xAC" + kUtf8},
        {"declared quoted, in other letter case", kLatin1, "text/html; CharSet=\"latin1\"", kUtf8},
        {"a declaration wins over valid UTF-8", "\xC3\xA9", "text/html; charset=windows-1252", "\xC3\x83\xC2\xA9"},
        {"declared UTF-8 with invalid bytes shows U+FFFD", "Bad\xFF\xFE(x", "text/html; charset=utf-8",
         "Bad\xEF\xBF\xBD\xEF\xBF\xBD(x"},
        {"a byte-order mark wins over the header", "\xEF\xBB\xBF" + kUtf8, "text/html; charset=iso-8859-1", kUtf8},
        {"UTF-16 by its byte-order mark", "\xFF\xFEh\0i\0"s, "text/html", "hi"},
        {"meta charset in the first 1,024 bytes", metaLatin1 + kLatin1, "text/html", metaLatin1 + kUtf8},
        {"meta http-equiv", "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=windows-1252'>" + kLatin1,
         "text/html", "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=windows-1252'>" + kUtf8},
        {"the header wins over meta", metaLatin1 + kUtf8, "text/html; charset=utf-8", metaLatin1 + kUtf8},
        {"meta past the first 1,024 bytes is not read", std::string(1100, ' ') + "<meta charset=\"utf-8\">\xE9",
         "text/html", std::string(1100, ' ') + "<meta charset=\"utf-8\">\xC3\xA9"},
        {"meta naming UTF-16 means UTF-8", "<meta charset=utf-16>\xC3\xA9", "text/html",
         "<meta charset=utf-16>\xC3\xA9"},
        {"another character set iconv knows", "\xF6\xEF\xE5", "text/html; charset=koi8-r", "\xD0\x96\xD0\x9E\xD0\x95"},
        {"an unknown name declares nothing", kLatin1, "text/html; charset=no-such-set", kUtf8},
        {"NULs stay for the reader to judge", "a\0b"s, "text/html", "a\0b"s},
        {"empty", "", "text/html; charset=utf-8", ""},
    };
    for (const DecodeCase& c : cases) {
        // The loop body cannot tell rows apart, so SCOPED_TRACE adds the row's name to any failure
        // reported below it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(html::DecodeDocument(c.bytes, c.contentType), c.text);
    }
}

// The value comes back as written, with its letter case kept and its quotes removed. An empty
// result means no charset parameter was found.
TEST(DocumentCharset, FindsTheCharsetParameterOfAContentType)
{
    EXPECT_EQ(html::CharsetOfContentType("text/html; charset=UTF-8"), "UTF-8");
    // Spaces around "=" are allowed, the quotes are dropped, and parameters after the charset are
    // ignored.
    EXPECT_EQ(html::CharsetOfContentType("text/html;charset = \"koi8-r\" ; x=y"), "koi8-r");
    EXPECT_EQ(html::CharsetOfContentType("text/html"), "");
    // The word charset counts only as a parameter name, never as a value.
    EXPECT_EQ(html::CharsetOfContentType("text/html; format=charset"), "");
    EXPECT_EQ(html::CharsetOfContentType(""), "");
}

// The decoder must return text for any input instead of failing, and it turns bytes it cannot read
// into the replacement character.
TEST(DocumentCharset, DecodingNeverFailsOnTruncatedOrHostileBytes)
{
    // A character cut off at the end, and a byte that is none.
    EXPECT_EQ(html::DecodeDocument("ab\x82", "text/html; charset=shift_jis"), "ab\xEF\xBF\xBD");
    // A complete two-byte character decodes to one character, and the "b" after it survives, so
    // the decoder takes no more bytes than the character has.
    EXPECT_EQ(html::DecodeDocument("a\x82\xA0" "b", "text/html; charset=shift_jis"), "a\xE3\x81\x82" "b");
    EXPECT_EQ(html::DecodeDocument("a\xFF" "b", "text/html; charset=utf-8"), "a\xEF\xBF\xBD" "b");
    // A UTF-16 mark followed by a single odd byte gives one replacement character, and the mark
    // itself is not part of the output.
    EXPECT_EQ(html::DecodeDocument("\xFF\xFEh", "text/html"), "\xEF\xBF\xBD");
    // A meta charset attribute cut off at the end of the input is left as text, and the scan does
    // not read past the end.
    EXPECT_EQ(html::DecodeDocument("<meta charset=\"", "text/html"), "<meta charset=\"");
}

}  // namespace
