#include "marketplace/ParseCost.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace market {

using namespace ascii;
namespace {

// Elements that never have content.
constexpr std::array<std::string_view, 21> kVoidElements{
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
    "input", "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr", "!doctype"};

// Elements that a new start tag of the same name closes (or merges into), so
// that they do not pile up however often they stand unclosed.
constexpr std::array<std::string_view, 20> kSelfClosingByRepeat{
    "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
    "a", "rb", "rt", "rp", "nobr", "html", "head", "body"};

bool Contains(const auto& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The lower-case tag name starting at `at`, up to a blank, "/" or ">".
std::string TagName(std::string_view html, std::size_t at) {
    std::string name;
    for (std::size_t i = at; i < html.size() && name.size() < 32; ++i) {
        const char c = html[i];
        if (IsHtmlBlank(c) || c == '/' || c == '>') break;
        name += AsciiLower(c);
    }
    return name;
}

// Where the comment opened at `at` ("<!--") ends at the earliest a parser
// could end it, so that nothing after it escapes the count.
std::size_t CommentEnd(std::string_view html, std::size_t at) {
    std::size_t end = html.size();
    for (const std::string_view closing : {"-->", "--!>"}) {
        const std::size_t found = html.find(closing, at + 2);
        if (found != std::string_view::npos) end = std::min(end, found + closing.size());
    }
    return end;
}

}  // namespace

std::size_t AffordableLength(std::string_view html, std::uint64_t limit) {
    std::unordered_map<std::string, std::uint64_t> openByName;
    std::uint64_t open = 0;
    std::uint64_t work = 0;
    std::size_t at = 0;
    while (at < html.size()) {
        const void* found = std::memchr(html.data() + at, '<', html.size() - at);
        if (!found) return html.size();
        at = static_cast<std::size_t>(static_cast<const char*>(found) - html.data());
        const std::string_view rest = html.substr(at);
        if (rest.starts_with("<!--")) {
            at = CommentEnd(html, at);
            continue;
        }
        if (rest.size() >= 3 && rest[1] == '/' && IsAsciiAlpha(rest[2])) {
            auto counted = openByName.find(TagName(html, at + 2));
            if (counted != openByName.end() && counted->second > 0) {
                --counted->second;
                --open;
            }
        } else if (rest.size() >= 2 && IsAsciiAlpha(rest[1])) {
            const std::string name = TagName(html, at + 1);
            std::uint64_t& sameName = openByName[name];
            const bool staysOpen = !Contains(kVoidElements, name) &&
                                   !(sameName > 0 && Contains(kSelfClosingByRepeat, name));
            if (staysOpen) {
                ++sameName;
                ++open;
            }
        } else {
            ++at;
            continue;
        }
        work += std::max<std::uint64_t>(open, 1);  // the open elements the parser may search
        if (work > limit) return at;
        ++at;
    }
    return html.size();
}

}  // namespace market
