/*
 * Converts between UTF-8 bytes and code points so that invalid bytes survive. DecodeOne reads one
 * well-formed sequence or reports failure; Decode turns each failing byte into U+DC80 plus that
 * byte; EncodeOne writes such a value back as the single byte. Upper, Utf16Length, Left and
 * IsValid walk the bytes with the same DecodeOne and count a failing byte as one character. Case
 * mapping uses one locale, chosen once from the environment and kept for the life of the process.
 * FromWindows1252 and WithReplacementCharacters are two ways to turn text that IsValid rejects
 * into valid UTF-8.
 */
#include "base/Utf8Text.h"

#include <clocale>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

namespace utf8 {
namespace {

// Stray values are U+DC80 plus a byte. DecodeOne rejects every surrogate, so decoding never
// produces a value in this range for a real character, and EncodeOne can map it back to its byte
// without ambiguity.
constexpr char32_t kStrayBase = 0xDC80;

bool IsStray(char32_t c) { return c >= kStrayBase && c <= kStrayBase + 0xFF; }

// Decodes one character at text[i]; returns its length in bytes (0 if invalid).
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& out)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t c;
    char32_t min;
    // The lead byte sets the sequence length and the smallest code point that length may hold,
    // which is used below to reject overlong forms; bytes 0x80..0xBF and 0xF8..0xFF start no
    // sequence.
    if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the text fails here rather than reading past the end.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // C3 A9 gives c = (0x03 << 6) | 0x29 = 0xE9, which is at least the 0x80 minimum, so it is
    // accepted; C0 80 gives 0, below the minimum, and fails as overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return len;
}

void EncodeOne(char32_t c, std::string& out)
{
    // Checked before the length cases, so a stray value becomes its original byte instead of a
    // three-byte encoding of a surrogate.
    if (IsStray(c)) {
        out.push_back(static_cast<char>(c - kStrayBase));
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsUtf8Locale(const char* name)
{
    if (!name) return false;
    std::string_view n(name);
    const auto dot = n.find('.');
    if (dot == std::string_view::npos) return false;
    // The codeset runs from after the dot up to an '@' modifier or the end: "de_DE.utf8@euro"
    // gives "utf8". With no '@' the length wraps to a huge value and substr stops at the end of
    // the name.
    const std::string codeset(n.substr(dot + 1, n.find('@', dot) - dot - 1));
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

// The user's character-type locale when it is a UTF-8 one, else C.UTF-8.
locale_t CaseLocale()
{
    static const locale_t loc = [] {
        const char* names[] = {getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")};
        for (const char* name : names) {
            // The first of these variables that is set and non-empty decides. If it names no UTF-8
            // locale, or newlocale fails, the later variables are not tried and C.UTF-8 is used.
            if (name && *name) {
                if (IsUtf8Locale(name))
                    if (locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr)) return l;
                break;
            }
        }
        // This can be a null locale when C.UTF-8 cannot be made; UpperChar then leaves non-ASCII
        // characters unchanged.
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    }();
    return loc;
}

}  // namespace

std::u32string Decode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t len = DecodeOne(text, i, c);
        if (len == 0) {
            // Each invalid byte becomes one stray value and decoding resumes at the next byte, so
            // a bad lead byte never swallows the bytes after it.
            out.push_back(kStrayBase + static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.push_back(c);
            i += len;
        }
    }
    return out;
}

std::string Encode(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) EncodeOne(c, out);
    return out;
}

char32_t UpperChar(char32_t c)
{
    // ASCII is mapped without the locale, so the common case never depends on it.
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (IsStray(c)) return c;
    const locale_t loc = CaseLocale();
    if (!loc) return c;
    const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
    // A capital that would turn into a stray-byte stand-in keeps the original.
    return IsStray(upper) ? c : upper;
}

std::u32string Upper(std::u32string_view text)
{
    std::u32string out(text);
    for (char32_t& c : out) c = UpperChar(c);
    return out;
}

std::string Upper(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {  // fast path for the ASCII that pages are mostly made of
            out.push_back((b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t len = DecodeOne(text, i, c);
        // An invalid byte is copied unchanged, the same result that decoding it to a stray value
        // and encoding that again would give.
        if (len == 0) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else {
            EncodeOne(UpperChar(c), out);
            i += len;
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t len = DecodeOne(text, i, c);
        if (len == 0) {
            ++units;
            ++i;
        } else {
            // Characters above U+FFFF need a surrogate pair: a four-byte character counts 2, while
            // a three-byte one such as U+20AC counts 1.
            units += c >= 0x10000 ? 2 : 1;
            i += len;
        }
    }
    return units;
}

std::string Left(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        char32_t c;
        const std::size_t len = DecodeOne(text, i, c);
        // An invalid byte advances by one and counts as one character, so the result matches the
        // first `count` characters of Decode and never cuts inside a valid sequence.
        i += len == 0 ? 1 : len;
    }
    return std::string(text.substr(0, i));
}

bool IsValid(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t len = DecodeOne(text, i, c);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string FromLegacy(std::string_view text)
{
    // The test covers the whole text: one invalid byte makes every byte be read as Windows-1252,
    // including bytes that formed valid UTF-8.
    if (IsValid(text)) return std::string(text);
    return FromWindows1252(text);
}

std::string FromWindows1252(std::string_view text)
{
    // Windows-1252 positions 0x80..0x9F; the rest of the byte range is Latin-1.
    static const char32_t k1252[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        // Only 0x80..0x9F are looked up in the table; every other byte stands for the code point
        // of the same value, which EncodeOne writes as one or two bytes.
        const char32_t c = (b >= 0x80 && b < 0xA0) ? k1252[b - 0x80] : b;
        EncodeOne(c, out);
    }
    return out;
}

std::string WithReplacementCharacters(std::string_view text)
{
    if (IsValid(text)) return std::string(text);
    // The Encoding standard's decoder: a lead byte and the continuation bytes
    // that may follow it so far, cut short, are one U+FFFD together; any other
    // invalid byte is one of its own.
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        int needed = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // Only the first continuation byte has a narrowed range; the loop resets the bounds to
            // 0x80..0xBF after it.
            if (lead == 0xE0) lower = 0xA0;  // no overlong forms
            if (lead == 0xED) upper = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int seen = 0;
        for (; seen < needed && j < text.size(); ++seen, ++j) {
            const auto next = static_cast<unsigned char>(text[j]);
            // For ED A0 80, A0 is above the 0x9F bound, so ED alone becomes one U+FFFD, and A0 and
            // 80 then each become one of their own. For E2 82 41, the byte 41 stops the loop with
            // seen 1, giving one U+FFFD and leaving 41 to be copied.
            if (next < lower || next > upper) break;
            lower = 0x80;
            upper = 0xBF;
        }
        if (seen == needed) out.append(text.substr(i, j - i));
        else out += kReplacement;
        // Decoding resumes at the byte that broke the sequence, not after it, so that byte is
        // judged on its own.
        i = j;
    }
    return out;
}

}  // namespace utf8
