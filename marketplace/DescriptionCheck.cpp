#include "marketplace/DescriptionCheck.h"

#include "marketplace/Addresses.h"
#include "base/AsciiText.h"
#include "marketplace/ParseCost.h"
#include "marketplace/StyleText.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_set>

namespace market {

using namespace ascii;

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Note: return "note";
    }
    return "note";
}

namespace {

// ---------------------------------------------------------------------------
// Parsing

// Every block the parser allocates, kept on a list so that the whole tree is
// released in one sweep. The parser's own release walks the tree recursively
// and runs out of stack on deeply nested markup (a few hundred thousand
// unclosed elements), which a text of a few megabytes holds.
class ParseMemory {
public:
    ParseMemory() = default;
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    ~ParseMemory() {
        while (head_) {
            Block* next = head_->next;
            std::free(head_);
            head_ = next;
        }
    }

    static void* Allocate(void* self, std::size_t size) {
        auto* memory = static_cast<ParseMemory*>(self);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block) throw std::bad_alloc();
        block->previous = nullptr;
        block->next = memory->head_;
        if (memory->head_) memory->head_->previous = block;
        memory->head_ = block;
        return block + 1;
    }

    static void Release(void* self, void* pointer) {
        if (!pointer) return;
        auto* memory = static_cast<ParseMemory*>(self);
        Block* block = static_cast<Block*>(pointer) - 1;
        if (block->previous) block->previous->next = block->next;
        else memory->head_ = block->next;
        if (block->next) block->next->previous = block->previous;
        std::free(block);
    }

private:
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
    };
    Block* head_ = nullptr;
};

class ParsedHtml {
public:
    explicit ParsedHtml(std::string html) : html_(std::move(html)) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseMemory::Allocate;
        options.deallocator = &ParseMemory::Release;
        options.userdata = &memory_;
        options.tab_stop = 1;   // a tab is one column, as editors count it
        options.max_errors = 0; // the parse errors are of no use here
        output_ = gumbo_parse_with_options(&options, html_.data(), html_.size());
    }
    ParsedHtml(const ParsedHtml&) = delete;
    ParsedHtml& operator=(const ParsedHtml&) = delete;
    const GumboNode* Document() const { return output_->document; }

private:
    std::string html_;    // the tree points into it
    ParseMemory memory_;  // owns the whole output; the tree is never released node by node
    GumboOutput* output_ = nullptr;
};

// ---------------------------------------------------------------------------
// Small helpers

struct Position {
    int line = 0;
    int column = 0;
    bool Known() const { return line > 0; }
};

Position PositionOf(const GumboSourcePosition& source) {
    return {static_cast<int>(source.line), static_cast<int>(source.column)};
}

bool IsUtf8Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Where the text stands after `text`, read from `start`: a line break is
// "\n", "\r\n" or a lone "\r" (as the parser counts them), a column one
// character.
Position Advance(Position start, std::string_view text) {
    Position at = start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++at.line;
            at.column = 1;
        } else if (c != '\r' && IsUtf8Lead(c)) {
            ++at.column;
        }
    }
    return at;
}

// A piece of the description shown inside a message: one line, at most 60
// characters.
std::string Shown(std::string_view text) {
    constexpr std::size_t kMostCharacters = 60;
    std::string shown;
    std::size_t characters = 0;
    for (const char c : text) {
        if (IsUtf8Lead(c) && ++characters > kMostCharacters) return shown + "...";
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    return shown;
}

bool IsElement(const GumboNode& node) {
    return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// The element's name in lower case; elements the parser does not know get
// the name they were written with.
std::string ElementName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return AsciiLower(gumbo_normalized_tagname(element.tag));
    GumboStringPiece written = element.original_tag;
    if (!written.data || written.length == 0) return {};
    gumbo_tag_from_original_text(&written);
    return AsciiLower(std::string_view(written.data, written.length));
}

// The attribute's name in lower case; XLink and XML attributes, which the
// parser gives under their local name, get their prefix back.
std::string AttributeKey(const GumboAttribute& attribute) {
    const std::string name = AsciiLower(attribute.name);
    switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:" + name;
        case GUMBO_ATTR_NAMESPACE_XML: return "xml:" + name;
        default: return name;
    }
}

const GumboAttribute* FindAttribute(const GumboElement& element, std::string_view key) {
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (AttributeKey(*attribute) == key) return attribute;
    }
    return nullptr;
}

std::string AttributeValue(const GumboElement& element, std::string_view key) {
    const GumboAttribute* attribute = FindAttribute(element, key);
    return attribute ? std::string(attribute->value) : std::string();
}

// The addresses of a srcset list: each candidate is an address followed by
// an optional size, candidates separated by commas.
std::vector<std::string> SrcsetAddresses(std::string_view srcset) {
    std::vector<std::string> addresses;
    std::size_t i = 0;
    while (i < srcset.size()) {
        while (i < srcset.size() && (IsHtmlBlank(srcset[i]) || srcset[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < srcset.size() && !IsHtmlBlank(srcset[i])) ++i;
        std::string_view address = srcset.substr(start, i - start);
        const bool endsCandidate = address.ends_with(',');
        while (address.ends_with(',')) address.remove_suffix(1);
        if (!address.empty()) addresses.emplace_back(address);
        if (!endsCandidate) {
            const std::size_t comma = srcset.find(',', i);
            i = comma == std::string_view::npos ? srcset.size() : comma + 1;
        }
    }
    return addresses;
}

std::vector<std::string> SplitOn(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        if (end > at) parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Whether the blank-separated `list` holds `word`, whatever the letter case.
bool HasWord(std::string_view list, std::string_view word) {
    const std::vector<std::string> words = SplitOn(AsciiLower(list), " \t\n\r\f");
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------------------
// The rules

constexpr std::string_view kRefused = ": active content, which the marketplace refuses";

// Elements that are active content on their own, with what they are.
struct ActiveElement {
    std::string_view name;
    std::string_view what;
};
constexpr ActiveElement kActiveElements[] = {
    {"script", "runs JavaScript"},
    {"form", "is a form"},       {"input", "is a form control"},  {"button", "is a form control"},
    {"select", "is a form control"}, {"textarea", "is a form control"}, {"keygen", "is a form control"},
    {"isindex", "is a form control"},
    {"frame", "is a frame"},     {"iframe", "is a frame"},        {"frameset", "is a frame"},
    {"embed", "is a plug-in"},   {"object", "is a plug-in"},      {"applet", "is a plug-in"},
};

// Obsolete elements that no longer do what they were written for.
struct ObsoleteElement {
    std::string_view name;
    std::string_view today;
};
constexpr ObsoleteElement kObsoleteElements[] = {
    {"layer", "browsers ignore it and show its content where it stands"},
    {"ilayer", "browsers ignore it and show its content where it stands"},
    {"blink", "browsers no longer make its text blink"},
    {"marquee", "browsers may show its text without moving it"},
    {"multicol", "browsers show its content in a single column"},
    {"spacer", "browsers leave no space for it"},
    {"bgsound", "browsers play no sound for it"},
    {"basefont", "browsers ignore it and keep their own font"},
};

// Attributes that hold addresses, on any element.
constexpr std::string_view kAddressAttributes[] = {
    "href", "xlink:href", "src", "srcset", "action", "formaction", "background", "poster",
    "cite", "data", "codebase", "longdesc", "lowsrc", "dynsrc", "ping", "manifest", "icon",
    "classid", "archive", "profile", "usemap", "xml:base",
};

// What an address is used for, which decides the rules it must keep.
enum class Use {
    Link,        // a place the buyer goes when clicking
    Picture,     // loaded into the page
    StyleSheet,  // loaded into the page
    Other,       // anything else: only checked for script
};

struct ElementView {
    const GumboElement* element;
    std::string name;
    GumboNamespaceEnum space;
};

// The first place in the text that the element or, when the parser put it
// there by itself, the nearest written thing inside or around it holds.
Position ElementPosition(const GumboNode& node) {
    std::vector<const GumboNode*> pending{&node};
    while (!pending.empty()) {
        const GumboNode* current = pending.back();
        pending.pop_back();
        if (IsElement(*current)) {
            const Position at = PositionOf(current->v.element.start_pos);
            if (at.Known()) return at;
            const GumboVector& children = current->v.element.children;
            for (unsigned i = children.length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        } else if (current->type != GUMBO_NODE_DOCUMENT) {
            const Position at = PositionOf(current->v.text.start_pos);
            if (at.Known()) return at;
        }
    }
    for (const GumboNode* parent = node.parent; parent; parent = parent->parent) {
        if (!IsElement(*parent)) break;
        const Position at = PositionOf(parent->v.element.start_pos);
        if (at.Known()) return at;
    }
    return {1, 1};
}

class Checker {
public:
    std::vector<Finding> Run(const GumboNode& document) {
        std::vector<const GumboNode*> pending{&document};
        while (!pending.empty()) {
            const GumboNode* node = pending.back();
            pending.pop_back();
            const GumboVector* children = nullptr;
            if (node->type == GUMBO_NODE_DOCUMENT) {
                children = &node->v.document.children;
            } else if (IsElement(*node)) {
                CheckElement(*node);
                children = &node->v.element.children;
            }
            if (children)
                for (unsigned i = children->length; i > 0; --i)
                    pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
        return std::move(findings_);
    }

private:
    void CheckElement(const GumboNode& node) {
        const ElementView view{&node.v.element, ElementName(node.v.element), node.v.element.tag_namespace};
        elementMessages_.clear();
        elementPosition_ = {};
        currentNode_ = &node;

        CheckElementItself(view);
        for (unsigned i = 0; i < view.element->attributes.length; ++i)
            CheckAttribute(view, *static_cast<const GumboAttribute*>(view.element->attributes.data[i]));
        if (view.name == "style") CheckStyleElement(view);
    }

    void CheckElementItself(const ElementView& view) {
        for (const ActiveElement& active : kActiveElements)
            if (view.name == active.name)
                Add(Here(), Severity::Error, "<" + view.name + "> " + std::string(active.what) + std::string(kRefused));
        for (const ObsoleteElement& obsolete : kObsoleteElements)
            if (view.name == obsolete.name)
                Add(Here(), Severity::Note, "<" + view.name + "> is obsolete: " + std::string(obsolete.today));
        if (view.name == "meta" && AsciiLower(CompactAddress(AttributeValue(*view.element, "http-equiv"))) == "refresh")
            Add(Here(), Severity::Error,
                "<meta http-equiv=\"refresh\"> sends the buyer to another page" + std::string(kRefused));
    }

    void CheckAttribute(const ElementView& view, const GumboAttribute& attribute) {
        const std::string key = AttributeKey(attribute);
        const Position at = AttributePosition(attribute);
        if (key.size() > 2 && key.starts_with("on")) {
            Add(at, Severity::Error, "The event attribute " + Shown(key) + " runs JavaScript" + std::string(kRefused));
            return;
        }
        if (key == "style") {
            CheckStyleText(attribute.value, [at](std::size_t) { return at; });
            return;
        }
        if (IsAnimatedLink(view, key)) {
            for (const std::string& value : SplitOn(attribute.value, ";")) JudgeAddress(value, Use::Link, "link", at);
            return;
        }
        if (IsAnimatedEvent(view) && IsOneOf(key, {"to", "from", "values", "by"})) {
            Add(at, Severity::Error,
                "An animation sets the event attribute " + Shown(AttributeValue(*view.element, "attributename")) +
                    ", which runs JavaScript" + std::string(kRefused));
            return;
        }
        if (std::find(std::begin(kAddressAttributes), std::end(kAddressAttributes), key) == std::end(kAddressAttributes))
            return;
        const Use use = UseOf(view, key);
        const std::string what = WhatIsLoaded(view, key, use);
        if (key == "srcset") {
            for (const std::string& address : SrcsetAddresses(attribute.value)) JudgeAddress(address, use, what, at);
        } else if (IsOneOf(key, {"ping", "archive"})) {
            for (const std::string& address : SplitOn(attribute.value, " \t\n\r\f,")) JudgeAddress(address, use, what, at);
        } else {
            JudgeAddress(attribute.value, use, what, at);
        }
    }

    // An SVG animation (<set>, <animate>) that writes a link's address.
    static bool IsAnimatedLink(const ElementView& view, std::string_view key) {
        if (view.space != GUMBO_NAMESPACE_SVG || !IsOneOf(view.name, {"set", "animate"})) return false;
        const std::string target = AsciiLower(CompactAddress(AttributeValue(*view.element, "attributename")));
        return (target == "href" || target == "xlink:href") && IsOneOf(key, {"to", "from", "values", "by"});
    }

    // An SVG animation that writes an event attribute.
    static bool IsAnimatedEvent(const ElementView& view) {
        if (view.space != GUMBO_NAMESPACE_SVG || !IsOneOf(view.name, {"set", "animate"})) return false;
        const std::string target = AsciiLower(CompactAddress(AttributeValue(*view.element, "attributename")));
        return target.size() > 2 && target.starts_with("on");
    }

    // How a message names what an address of `key` loads.
    static std::string WhatIsLoaded(const ElementView& view, std::string_view key, Use use) {
        if (key == "background") return "background picture";
        if (use == Use::StyleSheet) return "style sheet";
        if (key == "src" && IsOneOf(view.name, {"video", "audio", "source", "track"})) return "media file";
        return "picture";
    }

    static Use UseOf(const ElementView& view, std::string_view key) {
        if (key == "href" || key == "xlink:href") {
            if (IsOneOf(view.name, {"a", "area", "base"}) || view.space == GUMBO_NAMESPACE_MATHML) return Use::Link;
            if (view.space == GUMBO_NAMESPACE_SVG && IsOneOf(view.name, {"image", "feimage", "use"}))
                return Use::Picture;
            if (view.name == "link" && HasWord(AttributeValue(*view.element, "rel"), "stylesheet"))
                return Use::StyleSheet;
            return Use::Other;
        }
        if (key == "src")
            return IsOneOf(view.name, {"img", "input", "source", "video", "audio", "track"}) ? Use::Picture : Use::Other;
        if (IsOneOf(key, {"srcset", "lowsrc", "dynsrc", "background", "poster"})) return Use::Picture;
        if (key == "ping") return Use::Link;  // clicking the link calls these addresses too
        return Use::Other;
    }

    void JudgeAddress(std::string_view value, Use use, const std::string& what, Position at) {
        const std::string compact = CompactAddress(value);
        const std::string scheme = SchemeOf(compact);
        if (IsOneOf(scheme, {"javascript", "vbscript", "livescript"})) {
            Add(at, Severity::Error, "The address " + Shown(compact) + " runs script" + std::string(kRefused));
            return;
        }
        if (scheme == "data" && (use == Use::Link || use == Use::Other) && !IsPictureData(compact)) {
            Add(at, Severity::Error,
                "The address " + Shown(compact) + " can carry a page with script" + std::string(kRefused));
            return;
        }
        if (use == Use::Link) JudgeLink(compact, scheme, at);
        if (use == Use::Picture || use == Use::StyleSheet) JudgeLoaded(compact, scheme, what, at);
    }

    void JudgeLink(const std::string& compact, const std::string& scheme, Position at) {
        if (compact.empty() || compact.front() == '#') return;  // a place within the description
        if (scheme == "mailto") {
            Add(at, Severity::Error, "The mailto: link is refused; buyers write to you through the marketplace's messages");
            return;
        }
        if (scheme.empty() && !NamesHost(compact)) return;  // relative to the marketplace's own page
        if (scheme == "http") {
            Add(at, Severity::Error, "The link " + Shown(compact) + " goes over http; the marketplace takes only https links");
        } else if (!scheme.empty() && scheme != "https") {
            Add(at, Severity::Error,
                "The link " + Shown(compact) + " is not a marketplace page; links may go only to its own https pages");
            return;
        }
        const std::string host = HostOf(compact);
        if (!IsMarketplaceHost(host))
            Add(at, Severity::Error,
                "The link to " + Shown(host.empty() ? compact : host) +
                    " leaves the marketplace; links may go only to its own pages");
    }

    void JudgeLoaded(const std::string& compact, const std::string& scheme, const std::string& what, Position at) {
        if (scheme.empty() || scheme == "https" || scheme == "data" || scheme == "blob") return;
        Add(at, Severity::Warning,
            "The " + what + " " + Shown(compact) + " is not loaded over https; the marketplace's https pages block it");
    }

    // `where` turns a byte offset in `css` into a place in the description.
    template <typename Where>
    void CheckStyleText(std::string_view css, Where where) {
        for (const StyleItem& item : ScanStyleText(css)) {
            const Position at = where(item.offset);
            switch (item.kind) {
                case StyleItem::Kind::Picture: JudgeAddress(item.address, Use::Picture, "picture", at); break;
                case StyleItem::Kind::StyleSheet: JudgeAddress(item.address, Use::StyleSheet, "style sheet", at); break;
                case StyleItem::Kind::Fixed:
                    Add(at, Severity::Note, "position:fixed floats against the description's frame, not the buyer's window");
                    break;
                case StyleItem::Kind::Sticky:
                    Add(at, Severity::Note, "position:sticky sticks within the description's frame, not the buyer's window");
                    break;
                case StyleItem::Kind::Expression:
                    Add(at, Severity::Error, "The CSS expression() runs script" + std::string(kRefused));
                    break;
                case StyleItem::Kind::Binding:
                    Add(at, Severity::Error, "A CSS behavior or binding attaches script" + std::string(kRefused));
                    break;
            }
        }
    }

    void CheckStyleElement(const ElementView& view) {
        const GumboVector& children = view.element->children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_CDATA && child->type != GUMBO_NODE_WHITESPACE)
                continue;
            const std::string_view text = child->v.text.text;
            const Position start = PositionOf(child->v.text.start_pos);
            CheckStyleText(text, [&](std::size_t offset) {
                return start.Known() ? Advance(start, text.substr(0, offset)) : Here();
            });
        }
    }

    Position Here() {
        if (!elementPosition_.Known()) elementPosition_ = ElementPosition(*currentNode_);
        return elementPosition_;
    }

    Position AttributePosition(const GumboAttribute& attribute) {
        const Position at = PositionOf(attribute.name_start);
        return at.Known() ? at : Here();
    }

    // One finding per message and element; copies of an element that the
    // parser makes (reopening formatting it had to close) say nothing new.
    void Add(Position at, Severity severity, std::string message) {
        if (std::find(elementMessages_.begin(), elementMessages_.end(), message) != elementMessages_.end()) return;
        elementMessages_.push_back(message);
        std::string key = std::to_string(at.line) + ':' + std::to_string(at.column) + ':' +
                          SeverityName(severity) + ':' + message;
        if (!reported_.insert(std::move(key)).second) return;
        findings_.push_back({at.line, at.column, severity, std::move(message)});
    }

    std::vector<Finding> findings_;
    std::unordered_set<std::string> reported_;
    std::vector<std::string> elementMessages_;
    const GumboNode* currentNode_ = nullptr;
    Position elementPosition_;
};

// The text with a tag it leaves open at its very end closed. A browser drops
// such a tag, but the marketplace puts the description inside its own page,
// whose next markup completes it. '"'>' ends a tag from any place in it
// (an unquoted, double- or single-quoted value, between attributes) and is
// plain text anywhere else, where it raises no finding.
std::string ClosedAtTheEnd(std::string_view html) {
    return std::string(html) + "\"'>";
}

}  // namespace

std::vector<Finding> CheckDescription(std::string_view html) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (html.starts_with(kByteOrderMark)) html.remove_prefix(kByteOrderMark.size());

    const std::size_t affordable = AffordableLength(html);
    const ParsedHtml parsed(affordable == html.size() ? ClosedAtTheEnd(html) : std::string(html.substr(0, affordable)));
    std::vector<Finding> findings = Checker().Run(*parsed.Document());
    if (affordable < html.size()) {
        const Position at = Advance({1, 1}, html.substr(0, affordable));
        findings.push_back({at.line, at.column, Severity::Error,
                            "From here on the markup nests too deeply to be checked; close the elements it opens"});
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings;
}

}  // namespace market
