#include "marketplace/ParseBudget.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_set>

namespace market {

using namespace ascii;
namespace {

// Names longer than any element's never close anything: the start and the
// end tag get different stand-ins.
constexpr std::size_t kLongestName = 64;
constexpr std::string_view kLongStartName = "\x01";
constexpr std::string_view kLongEndName = "\x02";

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name) {
    return In(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                     "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool IsHeading(std::string_view name) { return In(name, {"h1", "h2", "h3", "h4", "h5", "h6"}); }

// The parser's "special" elements, which end tags of other names do not pass.
bool IsSpecial(std::string_view name) {
    return IsVoid(name) || IsHeading(name) ||
           In(name, {"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
                     "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
                     "footer", "form", "frameset", "head", "header", "hgroup", "html", "iframe", "li", "listing",
                     "main", "marquee", "menu", "nav", "noembed", "noframes", "noscript", "object", "ol", "p",
                     "plaintext", "pre", "script", "search", "section", "select", "style", "summary", "table",
                     "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "xmp",
                     "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"});
}

bool IsFormatting(std::string_view name) {
    return In(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// Elements after which the parser's list of formatting elements starts afresh.
bool IsMarker(std::string_view name) {
    return In(name, {"applet", "object", "marquee", "template", "td", "th", "caption"});
}

// Where an "in scope" search of the stack ends.
bool EndsScope(std::string_view name) {
    return In(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo",
                     "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
}

bool EndsTableScope(std::string_view name) { return In(name, {"html", "table", "template"}); }

// Start tags before which the parser closes an open <p>.
bool ClosesParagraph(std::string_view name) {
    return IsHeading(name) ||
           In(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                     "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                     "p", "search", "section", "summary", "ul", "pre", "listing", "form", "plaintext", "xmp", "hr",
                     "li", "dd", "dt"});
}

// End tags that close everything above their element when it is in scope.
bool ClosesInScope(std::string_view name) {
    return In(name, {"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir",
                     "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing",
                     "main", "menu", "nav", "ol", "pre", "search", "section", "summary", "ul", "form", "p", "li",
                     "dd", "dt", "applet", "marquee", "object"});
}

bool IsTablePart(std::string_view name) {
    return In(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "table", "caption", "colgroup"});
}

bool IsBlank(char c) { return IsHtmlBlank(c); }

struct TagScan {
    std::size_t end = 0;         // the offset of its ">", or the end of the text
    std::size_t attributes = 0;
    std::size_t firstExcess = 0;  // where the attribute past the limit starts (when there is one)
    std::size_t attributesStart = 0;
    // Attributes whose name an earlier one of the tag has, [from, to): a
    // browser ignores them, and the parser, given one without a value, runs
    // its name into the next attribute's ("alt alt onerror" reads "altonerror").
    std::vector<std::pair<std::size_t, std::size_t>> repeated;
};

// Reads a tag from after its name as the HTML tokenizer does, counting its
// attributes.
TagScan ScanTag(std::string_view html, std::size_t i, std::size_t mostAttributes) {
    TagScan scan;
    scan.attributesStart = i;
    const std::size_t size = html.size();
    std::unordered_set<std::string> names;
    while (i < size) {
        while (i < size && (IsBlank(html[i]) || html[i] == '/')) ++i;
        if (i >= size || html[i] == '>') break;
        // An attribute name: a leading "=" belongs to it.
        const std::size_t start = i;
        const bool counted = ++scan.attributes <= mostAttributes;
        if (scan.attributes == mostAttributes + 1) scan.firstExcess = i;
        ++i;
        while (i < size && !IsBlank(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
        const bool repeated = counted && !names.insert(AsciiLower(html.substr(start, i - start))).second;
        std::size_t end = i;
        while (i < size && IsBlank(html[i])) ++i;
        if (i < size && html[i] == '=') {
            ++i;
            while (i < size && IsBlank(html[i])) ++i;
            if (i < size && (html[i] == '"' || html[i] == '\'')) {
                const std::size_t close = html.find(html[i], i + 1);
                i = close == std::string_view::npos ? size : close + 1;
            } else {
                while (i < size && !IsBlank(html[i]) && html[i] != '>') ++i;
            }
            end = i;
        }
        if (repeated) scan.repeated.emplace_back(start, end);
    }
    scan.end = std::min(i, size);
    return scan;
}

class BudgetPass {
public:
    BudgetPass(std::string_view html, const ParseBudget& budget) : html_(html), budget_(budget) {
        levels_.emplace_back();
    }

    ParsePlan Run() {
        ParsePlan plan;
        plan.stop = html_.size();
        std::size_t at = 0;
        while (at + 1 < html_.size()) {
            const void* found = std::memchr(html_.data() + at, '<', html_.size() - at);
            if (!found) break;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - html_.data());
            const bool end = at + 2 < html_.size() && html_[at + 1] == '/' && IsAsciiAlpha(html_[at + 2]);
            const bool start = at + 1 < html_.size() && IsAsciiAlpha(html_[at + 1]);
            if (start || end) {
                // A name ends at a blank, "/" or ">" ("<a<a<a" is one name);
                // past the longest any element has, it is read no further.
                const std::size_t nameStart = at + (end ? 2 : 1);
                const std::size_t nameLimit = std::min(html_.size(), nameStart + kLongestName + 1);
                std::size_t nameEnd = nameStart;
                while (nameEnd < nameLimit && !IsBlank(html_[nameEnd]) && html_[nameEnd] != '/' &&
                       html_[nameEnd] != '>')
                    ++nameEnd;
                const std::string name = NameOf(html_.substr(nameStart, nameEnd - nameStart), end);
                const Attributes attributes = ScanAttributesOnce(at, nameStart, plan);
                if (end) EndTag(name);
                else StartTag(name, attributes);
                if (const auto reason = Exceeded(); reason != ParsePlan::Stop::None) {
                    plan.stop = at;
                    plan.reason = reason;
                    break;
                }
            }
            ++at;
        }
        plan.text = Prepared(plan);
        return plan;
    }

private:
    struct Open {
        std::string name;
        std::uint64_t formatting = 0;  // the id of its entry in the list of formatting elements, 0 for none
    };
    struct Formatting {
        std::uint64_t id;
        std::string name;
        std::uint64_t attributes;  // a hash of the attributes as written
        std::uint64_t weight;      // what a copy of it costs: itself and its attributes
        bool onStack = true;
        bool alive = true;
    };

    static std::string NameOf(std::string_view written, bool endTag) {
        if (written.size() > kLongestName) return std::string(endTag ? kLongEndName : kLongStartName);
        return AsciiLower(written);
    }

    // The attributes of the tag at `at` are read once: a "<" inside a tag
    // already read still counts as an element, but its tag is not read again.
    struct Attributes {
        std::uint64_t hash;   // of the attributes as written
        std::uint64_t count;
    };

    Attributes ScanAttributesOnce(std::size_t at, std::size_t nameStart, ParsePlan& plan) {
        if (at < scannedUntil_) return {++unmatchedAttributes_, 0};  // a hash never equal to another's
        std::size_t nameEnd = nameStart;  // the whole name, however long: this text is read once
        while (nameEnd < html_.size() && !IsBlank(html_[nameEnd]) && html_[nameEnd] != '/' && html_[nameEnd] != '>')
            ++nameEnd;
        const TagScan scan = ScanTag(html_, nameEnd, budget_.mostAttributes);
        scannedUntil_ = scan.end;
        work_ += scan.end - at;
        blanks_.insert(blanks_.end(), scan.repeated.begin(), scan.repeated.end());
        if (scan.attributes > budget_.mostAttributes) {
            plan.blankedAttributes.push_back(scan.firstExcess);
            blanks_.push_back({scan.firstExcess, scan.end});
        }
        return {std::hash<std::string_view>{}(html_.substr(scan.attributesStart, scan.end - scan.attributesStart)),
                std::min<std::uint64_t>(scan.attributes, budget_.mostAttributes)};
    }

    ParsePlan::Stop Exceeded() const {
        if (stack_.size() > budget_.mostDepth) return ParsePlan::Stop::TooDeep;
        if (elements_ > budget_.mostElements) return ParsePlan::Stop::TooManyElements;
        if (work_ > budget_.mostWork) return ParsePlan::Stop::TooMuchWork;
        return ParsePlan::Stop::None;
    }

    std::vector<Formatting>& List() { return levels_.back(); }

    Formatting* Find(std::uint64_t id) {
        std::vector<Formatting>& list = List();
        auto found = std::lower_bound(list.begin(), list.end(), id,
                                      [](const Formatting& f, std::uint64_t value) { return f.id < value; });
        return found != list.end() && found->id == id && found->alive ? &*found : nullptr;
    }

    // Pops the stack down to (and with) the element at `index`; the element
    // there is closed by its own end tag when `explicitly`.
    void PopTo(std::size_t index, bool explicitly) {
        while (stack_.size() > index) {
            const Open open = std::move(stack_.back());
            stack_.pop_back();
            ++work_;
            if (open.formatting) {
                if (Formatting* entry = Find(open.formatting)) {
                    if (explicitly && stack_.size() == index) entry->alive = false;
                    else entry->onStack = false;
                }
            }
            if (IsMarker(open.name) && levels_.size() > 1) levels_.pop_back();
        }
    }

    // The index of the nearest open element that `match` takes, from the
    // top down, searching no further than where `stops` says the parser's
    // search ends.
    template <typename Match, typename Stops>
    std::optional<std::size_t> Search(Match match, Stops stops) {
        for (std::size_t i = stack_.size(); i > 0; --i) {
            ++work_;
            const Open& open = stack_[i - 1];
            if (match(open)) return i - 1;
            if (stops(open.name)) return std::nullopt;
        }
        return std::nullopt;
    }

    void CloseParagraphIfOpen() {
        const auto p = Search([](const Open& o) { return o.name == "p"; },
                              [](std::string_view n) { return EndsScope(n) || n == "button"; });
        if (p) PopTo(*p, false);
    }

    void CloseTablePart(std::initializer_list<std::string_view> names) {
        const auto found = Search([&](const Open& o) { return In(o.name, names); }, EndsTableScope);
        if (found) PopTo(*found, false);
    }

    // The parser copies the formatting elements it had to close back onto
    // the stack before new content.
    void Reconstruct() {
        for (Formatting& entry : List()) {
            ++work_;
            if (!entry.alive || entry.onStack) continue;
            entry.onStack = true;
            stack_.push_back({entry.name, entry.id});
            elements_ += entry.weight;
        }
    }

    // A new <a> (or <nobr>) first closes the one still in the list of
    // formatting elements. Where only ordinary elements stand above it, the
    // parser pops down to it; elsewhere it takes it off the stack by moving
    // elements around, which the model leaves as it is: one element more.
    void CloseOpenFormatting(const std::string& name) {
        for (Formatting& entry : List()) {
            ++work_;
            if (!entry.alive || entry.name != name) continue;
            entry.alive = false;
            if (!entry.onStack) continue;
            const std::uint64_t id = entry.id;
            const auto open = Search([id](const Open& o) { return o.formatting == id; },
                                     [&](std::string_view n) { return IsSpecial(n); });
            if (open) PopTo(*open, false);
            return;
        }
    }

    void AddFormatting(const std::string& name, const Attributes& attributes) {
        std::vector<Formatting>& list = List();
        std::size_t same = 0, dead = 0;
        for (const Formatting& entry : list) {
            ++work_;
            if (!entry.alive) ++dead;
            else if (entry.name == name && entry.attributes == attributes.hash) ++same;
        }
        if (same >= 3) {
            // Only three alike stay in the list; the earliest leaves it (not the stack).
            for (Formatting& entry : list)
                if (entry.alive && entry.name == name && entry.attributes == attributes.hash) {
                    entry.alive = false;
                    ++dead;
                    break;
                }
        }
        if (dead > list.size() / 2 + 16)
            list.erase(std::remove_if(list.begin(), list.end(), [](const Formatting& f) { return !f.alive; }),
                       list.end());
        list.push_back({++lastId_, name, attributes.hash, 1 + attributes.count});
        stack_.push_back({name, lastId_});
    }

    void StartTag(const std::string& name, const Attributes& attributes) {
        elements_ += 1 + attributes.count;
        work_ += stack_.size();
        // Blocks and table parts go in without the copies; other elements
        // after them, as the parser does.
        if (In(name, {"a", "nobr"})) CloseOpenFormatting(name);
        if (!ClosesParagraph(name) && !IsTablePart(name)) Reconstruct();
        if (ClosesParagraph(name)) CloseParagraphIfOpen();
        if (IsHeading(name) && !stack_.empty() && IsHeading(stack_.back().name)) PopTo(stack_.size() - 1, false);
        if (In(name, {"li", "dd", "dt"})) {
            const bool item = name == "li";
            const auto open = Search(
                [item](const Open& o) { return item ? o.name == "li" : (o.name == "dd" || o.name == "dt"); },
                [](std::string_view n) { return IsSpecial(n) && !In(n, {"address", "div", "p", "li", "dd", "dt"}); });
            if (open) PopTo(*open, false);
        }
        if (In(name, {"option", "optgroup"}) && !stack_.empty() && stack_.back().name == "option")
            PopTo(stack_.size() - 1, false);
        if (name == "optgroup" && !stack_.empty() && stack_.back().name == "optgroup") PopTo(stack_.size() - 1, false);
        if (In(name, {"td", "th"})) CloseTablePart({"td", "th"});
        if (name == "tr") CloseTablePart({"tr"});
        if (In(name, {"tbody", "thead", "tfoot"})) CloseTablePart({"tbody", "thead", "tfoot"});
        if (IsVoid(name)) return;
        if (IsFormatting(name)) {
            AddFormatting(name, attributes);
            return;
        }
        stack_.push_back({name, 0});
        if (IsMarker(name)) levels_.emplace_back();
        else Reconstruct();  // for the text inside the new element
    }

    void EndTag(const std::string& name) {
        work_ += stack_.size();
        if (name == "br" || name == "p") ++elements_;  // "</br>" is a <br>; a lone "</p>" makes an empty <p>
        std::optional<std::size_t> open;
        if (IsTablePart(name)) {
            open = Search([&](const Open& o) { return o.name == name; },
                          [&](std::string_view n) { return EndsTableScope(n) && n != name; });
        } else if (ClosesInScope(name)) {
            open = Search([&](const Open& o) { return o.name == name; }, [&](std::string_view n) {
                return EndsScope(n) || (name == "p" && n == "button") || (name == "li" && In(n, {"ol", "ul"}));
            });
        } else {
            // Any other end tag, formatting ones included: it passes no
            // special element (where the parser's adoption of misnested
            // formatting may close more, the model keeps them open).
            open = Search([&](const Open& o) { return o.name == name; }, IsSpecial);
        }
        if (open) PopTo(*open, true);
    }

    // The text up to the stop, with blanked attributes: every character of
    // them a space, line breaks kept, so that lines and columns stay.
    std::string Prepared(const ParsePlan& plan) const {
        std::string text;
        text.reserve(plan.stop);
        std::size_t copied = 0;
        for (const auto& [from, to] : blanks_) {
            if (from >= plan.stop) break;
            const std::size_t until = std::min(to, plan.stop);
            text.append(html_.substr(copied, from - copied));
            for (std::size_t i = from; i < until; ++i) {
                const char c = html_[i];
                if (c == '\n' || c == '\r') text += c;
                else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) text += ' ';
            }
            copied = until;
        }
        text.append(html_.substr(copied, plan.stop - copied));
        return text;
    }

    std::string_view html_;
    ParseBudget budget_;
    std::vector<Open> stack_;
    std::vector<std::vector<Formatting>> levels_;  // the list of formatting elements, one level per marker
    std::vector<std::pair<std::size_t, std::size_t>> blanks_;
    std::uint64_t lastId_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t work_ = 0;
    std::size_t scannedUntil_ = 0;
    std::uint64_t unmatchedAttributes_ = 0;
};

}  // namespace

ParsePlan PlanParse(std::string_view html, const ParseBudget& budget) {
    return BudgetPass(html, budget).Run();
}

}  // namespace market
