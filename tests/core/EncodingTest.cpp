/*
 * Tests the html encoding layer through its public functions. DecodeDocument turns bytes plus a
 * Content-Type value into UTF-8. CharsetOfContentType and CharsetOfMetaContent find a charset in a
 * header value or in a meta content attribute. ClassifyCharset sorts charset names into one of
 * four kinds. DecodeAsBrowser decodes without a header and reports the byte-order mark it found.
 * IsUndeclaredWindows1252 says whether a file would fall back to Windows-1252. The rows check the
 * order in which declarations override each other, the number of replacement characters that
 * broken input produces, and UTF-16 alignment.
 */
#include "html/Encoding.h"

#include <gtest/gtest.h>
#include <string>

using namespace std::string_literals;

namespace {

// One decoding row: a name for the failure trace, the raw bytes, the header value (empty when
// there is none) and the UTF-8 expected back.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string contentType;
    std::string text;
};

// "CÂBLE" and "Café" as the bytes of each character set.
const std::string kLatin1 = "C\xC2" "BLE caf\xE9";
// The Latin-1 bytes read as Windows-1252 must produce exactly these bytes, and these bytes given
// as input must pass through unchanged.
const std::string kUtf8 = "C\xC3\x82" "BLE caf\xC3\xA9";

TEST(Encoding, ReadsTheBytesByTheirDeclarationOrAsBrowsersGuess)
{
    // An ASCII declaration that must come back unchanged in front of the converted bytes.
    const std::string metaLatin1 = "<meta charset=\"iso-8859-1\">";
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
    // SCOPED_TRACE attaches the row's name to any failure, since every row runs the same
    // statement.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(html::DecodeDocument(c.bytes, c.contentType), c.text);
    }
}

TEST(Encoding, FindsTheCharsetParameterOfAContentType)
{
    // Unlike the meta reader tested below, this needs a real parameter: one named charset,
    // followed by "=", inside the ";"-separated list.
    EXPECT_EQ(html::CharsetOfContentType("text/html; charset=UTF-8"), "UTF-8");
    EXPECT_EQ(html::CharsetOfContentType("text/html;charset = \"koi8-r\" ; x=y"), "koi8-r");
    EXPECT_EQ(html::CharsetOfContentType("text/html"), "");
    EXPECT_EQ(html::CharsetOfContentType("text/html; format=charset"), "");
    EXPECT_EQ(html::CharsetOfContentType(""), "");
    // Only a parameter named charset counts, and a quoted value may hold a ";".
    EXPECT_EQ(html::CharsetOfContentType("text/html; xcharset=koi8-r"), "");
    // The quoted ";charset=" belongs to the name parameter's value and is not split off. The later
    // Charset matches without regard to letter case.
    EXPECT_EQ(html::CharsetOfContentType("text/html; name=\"a;charset=koi8-r\"; Charset=utf-8"), "utf-8");
    // A parameter with no "=" is skipped, and text after a blank following the value is dropped.
    EXPECT_EQ(html::CharsetOfContentType("text/html; flag; charset=utf-8 trailing"), "utf-8");
}

// This reader is looser than the Content-Type parser. It finds "charset" anywhere, skips an
// occurrence with no "=" after it, and returns empty when the value is missing or its quote is
// never closed.
TEST(Encoding, FindsTheCharsetInAMetaContentAsBrowsersDo)
{
    const struct {
        const char* content;
        const char* charset;
    } cases[] = {
        {"text/html; charset=utf-8", "utf-8"},
        {"text/html;CHARSET = 'koi8-r' ", "koi8-r"},
        {"charset=windows-1252;x", "windows-1252"},
        {"text/html charset=latin1 more", "latin1"},  // no ";" needed before it
        {"charsets; charset=\"iso-8859-2\"", "iso-8859-2"},  // the first "charset" has no "=" after it
        {"charset=\"unclosed", ""},
        {"text/html; charset=", ""},
        {"text/html", ""},
    };
    // The streamed content names the failing row.
    for (const auto& c : cases) EXPECT_EQ(html::CharsetOfMetaContent(c.content), c.charset) << c.content;
}

// Names are trimmed and matched without regard to letter case. ASCII and ISO-8859-1 names count as
// Windows-1252. The ChangesMarkup kind covers character sets in which the bytes of the markup
// itself may not read as ASCII.
TEST(Encoding, ClassifiesEncodingNamesByOneTable)
{
    using html::CharsetKind;
    const struct {
        const char* label;
        CharsetKind kind;
    } cases[] = {
        {"UTF-8", CharsetKind::Utf8},           {" utf8\t", CharsetKind::Utf8},
        {"x-unicode20utf8", CharsetKind::Utf8}, {"ISO-8859-1", CharsetKind::Windows1252},
        {"us-ascii", CharsetKind::Windows1252}, {"Latin1", CharsetKind::Windows1252},
        {"koi8-r", CharsetKind::AsciiCompatible}, {"shift_jis", CharsetKind::AsciiCompatible},
        {"UTF-7", CharsetKind::ChangesMarkup},  {"iso-2022-jp", CharsetKind::ChangesMarkup},
        {"replacement", CharsetKind::ChangesMarkup},
    };
    for (const auto& c : cases) EXPECT_EQ(html::ClassifyCharset(c.label), c.kind) << c.label;
}

// A sequence cut short counts as one broken sequence, however many bytes it had. An overlong form,
// a surrogate, or a code point past U+10FFFF gives one replacement character for each of its
// bytes.
TEST(Encoding, InvalidUtf8IsOneReplacementCharacterForEachBrokenSequence)
{
    // The UTF-8 bytes of U+FFFD.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a character cut short is one", "a\xE2\x82" "b", "a" + r + "b"},
        {"cut short at the end", "a\xF0\x9F\x98", "a" + r},
        {"a stray continuation byte", "\x80" "x", r + "x"},
        {"an overlong form is two", "\xC0\xAF", r + r},
        {"a surrogate is three", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"valid text stays", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both routes must count the same: the undeclared route, which checks for valid UTF-8
        // before guessing, and the route with UTF-8 declared in the header.
        EXPECT_EQ(html::DecodeAsBrowser(c.bytes).text, c.text);
        EXPECT_EQ(html::DecodeDocument(c.bytes, "text/html; charset=utf-8"), c.text);
    }
}

TEST(Encoding, Utf16KeepsItsAlignmentPastALoneSurrogate)
{
    // A high surrogate followed by "h", and a low surrogate alone, then "i".
    const std::string bytes = "\xFF\xFE\x00\xD8h\0\x00\xDCi\0"s;
    const std::string text = "\xEF\xBF\xBDh\xEF\xBF\xBDi";
    EXPECT_EQ(html::DecodeDocument(bytes, "text/html"), text);
    EXPECT_EQ(html::DecodeAsBrowser(bytes).text, text);
    // DecodeAsBrowser reports which mark it found, along with the text.
    EXPECT_EQ(html::DecodeAsBrowser(bytes).mark, html::ByteOrderMark::Utf16LittleEndian);
    // A pair is one character (U+1F600), in either byte order.
    EXPECT_EQ(html::DecodeDocument("\xFE\xFF\xD8\x3D\xDE\x00"s, ""), "\xF0\x9F\x98\x80");
}

// True only when nothing declares a character set and the bytes are not valid UTF-8. A byte-order
// mark, or a meta charset or http-equiv in the first 1,024 bytes whose name is known, makes it
// false, even when the declaration is untrue. ASCII and empty input are valid UTF-8, so they give
// false.
TEST(Encoding, AFileIsReadAsWindows1252OnlyWhenItIsNotUtf8AndDeclaresNothing)
{
    const struct {
        const char* what;
        std::string bytes;
        bool windows1252;
    } cases[] = {
        {"Latin-1 without a declaration", "<p>" + kLatin1, true},
        {"valid UTF-8", "<p>" + kUtf8, false},
        {"plain ASCII", "<p>cafe", false},
        {"empty", "", false},
        {"declared in a meta charset", "<meta charset=\"iso-8859-1\"><p>" + kLatin1, false},
        {"declared UTF-8 though it is not", "<meta charset=utf-8><p>" + kLatin1, false},
        {"declared in a meta http-equiv",
         "<meta http-equiv=content-type content=\"text/html; charset=koi8-r\">" + kLatin1, false},
        {"a name no one knows declares nothing", "<meta charset=no-such-set><p>" + kLatin1, true},
        {"a declaration past the first 1,024 bytes is not read",
         std::string(1100, ' ') + "<meta charset=latin1>" + kLatin1, true},
        {"a byte order mark", "\xFF\xFE<\0p\0>\0\xE9\0"s, false},
    };
    // The streamed name tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(html::IsUndeclaredWindows1252(c.bytes), c.windows1252) << c.what;
}

// The same hostile inputs as in the DocumentCharset tests, run here against the same
// DecodeDocument.
TEST(Encoding, DecodingNeverFailsOnTruncatedOrHostileBytes)
{
    // A character cut off at the end, and a byte that is none.
    EXPECT_EQ(html::DecodeDocument("ab\x82", "text/html; charset=shift_jis"), "ab\xEF\xBF\xBD");
    // The complete two-byte character decodes, and the "b" after it is kept.
    EXPECT_EQ(html::DecodeDocument("a\x82\xA0" "b", "text/html; charset=shift_jis"), "a\xE3\x81\x82" "b");
    EXPECT_EQ(html::DecodeDocument("a\xFF" "b", "text/html; charset=utf-8"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(html::DecodeDocument("\xFF\xFEh", "text/html"), "\xEF\xBF\xBD");
    EXPECT_EQ(html::DecodeDocument("<meta charset=\"", "text/html"), "<meta charset=\"");
}

}  // namespace
