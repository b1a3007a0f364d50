#include "capture/CullText.h"

#include "base/Errors.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace cull {
namespace {

// The title marker in its upper-case form, as it is searched for in the
// upper-cased page.
constexpr std::string_view kTitleMarker = "<H1 CLASS=\"ITEMTITLE\">";
constexpr CharPos kTitleMarkerLength = 22;
static_assert(kTitleMarker.size() == kTitleMarkerLength);
constexpr CharPos kTitleWindow = 500;
constexpr CharPos kSubtitleWindow = 400;
constexpr CharPos kAfterHeadingEnd = 8;  // "</H1>" and the three characters after it

constexpr std::string_view kEmailLink = ">Email to a friend</a";
constexpr std::string_view kEmptyTitleImage = "<img title=\"\"";
constexpr std::string_view kAddressStart = "http://";
// An address ends where a double quote or markup begins: whatever follows is
// the page's, and must not reach the seller's script.
constexpr std::string_view kAddressEnds = "\"<>";
constexpr CharPos kEmailWindow = 10000;
constexpr CharPos kImageWindow = 1000;
constexpr CharPos kAddressWindow = 1000;

// Byte length of the first `count` characters of `text`.
std::size_t BytesOfChars(std::string_view text, CharPos count)
{
    if (count <= 0) return 0;
    return utf8::Left(text, static_cast<std::size_t>(count)).size();
}

CharPos CharCount(std::string_view text)
{
    return static_cast<CharPos>(utf8::Decode(text).size());
}

// The character that starts at byte `at`; moves `at` past it.
char32_t TakeChar(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    const std::size_t length = BytesOfChars(text.substr(at), 1);
    const char32_t c = utf8::Decode(text.substr(at, length)).front();
    at += length;
    return c;
}

// Whether the page, upper-cased character by character, reads `upperMarker`
// from byte `at` on. Returns the byte offset just past the match. Besides
// ASCII letters, some other letters have an ASCII capital (dotless i and long
// s give "I" and "S" in most locales), so every non-ASCII character is
// upper-cased and compared rather than being taken as a mismatch.
std::optional<std::size_t> MatchUpperCasedAt(std::string_view page, std::size_t at,
                                             std::string_view upperMarker)
{
    for (const char m : upperMarker) {
        if (at >= page.size()) return std::nullopt;
        if (utf8::UpperChar(TakeChar(page, at)) != static_cast<unsigned char>(m)) return std::nullopt;
    }
    return at;
}

// Byte offset just past the first match of `upperMarker` in the upper-cased
// page, found without upper-casing the whole page. Candidates start where the
// page has the marker's first character itself: it is no letter, and no
// other character has it as its capital.
std::optional<std::size_t> FindEndInUpperCased(std::string_view page, std::string_view upperMarker)
{
    const char first = upperMarker.front();
    for (std::size_t at = page.find(first); at != std::string_view::npos; at = page.find(first, at + 1)) {
        if (const auto end = MatchUpperCasedAt(page, at, upperMarker)) return end;
    }
    return std::nullopt;
}

// CutText(text, FindPos(text, marker), count) for a marker of valid UTF-8,
// without counting the characters before the marker. A byte match of such a
// marker always begins on a character boundary and matches whole characters,
// so the byte search finds exactly the first character match.
std::string_view CutFromMarker(std::string_view text, std::string_view marker, CharPos count)
{
    std::size_t at = text.find(marker);
    if (at == std::string_view::npos) at = 0;  // a missing marker's position 0 counts as 1
    const std::string_view from = text.substr(at);
    return from.substr(0, BytesOfChars(from, count));
}

}  // namespace

CharPos FindPos(std::string_view text, std::string_view marker)
{
    if (text.empty() || marker.empty()) return 0;
    if (utf8::IsValid(marker)) {
        // See CutFromMarker: for a valid marker, bytes and characters agree.
        const std::size_t at = text.find(marker);
        return at == std::string_view::npos ? 0 : CharCount(text.substr(0, at)) + 1;
    }
    const std::u32string chars = utf8::Decode(text);
    const std::size_t at = chars.find(utf8::Decode(marker));
    return at == std::u32string::npos ? 0 : static_cast<CharPos>(at) + 1;
}

std::string CutText(std::string_view text, CharPos start, CharPos count)
{
    if (count < 1) return {};
    const std::size_t skipped = BytesOfChars(text, std::max<CharPos>(start, 1) - 1);
    if (skipped >= text.size()) return {};
    return utf8::Left(text.substr(skipped), static_cast<std::size_t>(count));
}

std::string NormalizeLineBreaks(std::string_view fileBytes)
{
    std::string text;
    text.reserve(fileBytes.size() + fileBytes.size() / 32);
    for (std::size_t i = 0; i < fileBytes.size(); ++i) {
        const char c = fileBytes[i];
        if (c == '\r' || c == '\n') {
            text += "\r\n";
            if (c == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::string ReadWorkFile(const std::string& fileName)
{
    const QuilletError cannotOpen("Cannot open file " + fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw cannotOpen;
    std::string bytes;
    char chunk[1 << 16];
    // A read error (a directory, a file that vanished) sets badbit rather
    // than ending the loop quietly as the end of the file does.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw cannotOpen;
    return NormalizeLineBreaks(bytes);
}

bool HoldsTitleMarker(std::string_view pageText)
{
    return FindEndInUpperCased(pageText, kTitleMarker).has_value();
}

CulledTitle CullTitleAndSubtitle(std::string_view pageText)
{
    // The cuts are made in the upper-cased page U. Upper-casing maps every
    // character to exactly one character, so a window of U is the same
    // window of the page, upper-cased: only the window needs upper-casing.
    // A missing marker has position 0, and the window then starts at 0 + 22.
    const auto afterMarker = FindEndInUpperCased(pageText, kTitleMarker);
    std::string window = utf8::Upper(
        afterMarker ? CutText(pageText.substr(*afterMarker), 1, kTitleWindow)
                    : CutText(pageText, kTitleMarkerLength, kTitleWindow));

    const CharPos tableCell = FindPos(window, "<TD ALIGN");
    window = CutText(window, 1, tableCell - 5);  // also drops the four characters before it

    CulledTitle culled;
    const CharPos headingEnd = FindPos(window, "</H1>");
    culled.title = CutText(window, 1, headingEnd - 1);
    window = CutText(window, headingEnd + kAfterHeadingEnd, kSubtitleWindow);

    if (const CharPos boldEnd = FindPos(window, "</B>"); boldEnd != 0)
        window = CutText(window, 1, boldEnd - 1);
    culled.subtitle = std::move(window);
    return culled;
}

std::string ExtractPicURL(std::string_view pageText, std::string_view fallback)
{
    std::string_view s = pageText;
    s = CutFromMarker(s, kEmailLink, kEmailWindow);
    s = CutFromMarker(s, kEmptyTitleImage, kImageWindow);
    s = CutFromMarker(s, kAddressStart, kAddressWindow);
    // The window is cut on character boundaries and the ends are ASCII, so
    // bytes and characters agree; no end within the window gives the fallback.
    const std::size_t end = s.find_first_of(kAddressEnds);
    if (end == std::string_view::npos) return std::string(fallback);
    std::string address(s.substr(0, end));
    if (utf8::Upper(utf8::Left(address, 4)) != "HTTP") return std::string(fallback);
    return address;
}

std::string FallbackPictureAddress(const std::string& imagesHost)
{
    return "http://" + imagesHost + "/aw/pics/icon/iconPic_20x20.gif";
}

}  // namespace cull
