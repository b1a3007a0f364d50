/*
 * Builds the memo lines of the gallery templates and the window-maximise snippet from the built-in
 * texts. Each style's text is split into lines, and every "@MAKER@" in it is replaced by the
 * maker's base address; JoinLines puts CR LF after each line.
 */
#include "gallery/GalleryTemplates.h"

#include "TemplateTexts.h"

namespace {

// The stand-in for the maker's base address inside the template texts.
constexpr std::string_view kMakerPlaceholder = "@MAKER@";

std::string WithMakerBase(std::string_view line, std::string_view makerBase)
{
    std::string out;
    out.reserve(line.size());
    std::size_t copied = 0;
    for (std::size_t pos = line.find(kMakerPlaceholder); pos != std::string_view::npos;
         pos = line.find(kMakerPlaceholder, copied)) {
        out.append(line.substr(copied, pos - copied));
        out.append(makerBase);
        copied = pos + kMakerPlaceholder.size();
    }
    out.append(line.substr(copied));
    return out;
}

}  // namespace

MemoLines SplitLines(std::string_view text)
{
    MemoLines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF counts as one break. Tracing "a\r\nb\n" gives {"a","b"}, "a\n\nb" keeps the empty
        // middle line, and empty text gives no lines.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

std::string JoinLines(const MemoLines& lines)
{
    std::size_t size = 0;
    // The +2 is the CR LF after each line, so one reserve fits the whole text.
    for (const auto& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

MemoLines TemplateLines(std::string_view style, std::string_view makerBase)
{
    std::string_view text;
    if (style == kStyleOneGallery)
        text = quillet_templates::OneGalleryFourGrab();
    else if (style == kStyleFourGrab)
        text = quillet_templates::FourGrabBag();
    // An unknown style leaves the text empty, which splits into no lines.
    MemoLines lines = SplitLines(text);
    for (auto& line : lines)
        if (line.find(kMakerPlaceholder) != std::string::npos) line = WithMakerBase(line, makerBase);
    return lines;
}

MemoLines WindowMaxLines()
{
    return SplitLines(quillet_templates::WindowMax());
}
