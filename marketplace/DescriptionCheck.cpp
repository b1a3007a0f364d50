#include "marketplace/DescriptionCheck.h"

#include "base/AsciiText.h"
#include "html/Encoding.h"
#include "marketplace/Addresses.h"
#include "marketplace/ParseBudget.h"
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
constexpr std::string_view kReadDifferently = " is read differently by browsers; remove it";
constexpr std::string_view kResolvesInFrame = "resolves against the marketplace's description frame and shows nothing";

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

// Elements where the parser the check uses and today's browsers build
// different trees: what one reads as text the other reads as markup (the
// scripting flag, foreign content, raw text, templates), or elements the
// parser does not know that browsers treat as their own.
constexpr std::string_view kReadDifferentlyElements[] = {
    "svg", "math", "noscript", "template", "search", "plaintext", "xmp", "noembed", "noframes",
    "menuitem", "dialog", "selectedcontent",
};

// The elements a description uses that every current browser reads as the
// parser does. Elements the parser makes by itself (html, head, body, tbody)
// are among them.
constexpr std::string_view kAllowedElements[] = {
    "a", "abbr", "acronym", "address", "area", "article", "aside", "audio", "b", "base", "bdi", "bdo", "big",
    "blockquote", "body", "br", "canvas", "caption", "center", "cite", "code", "col", "colgroup", "data", "dd",
    "del", "details", "dfn", "dir", "div", "dl", "dt", "em", "figcaption", "figure", "font", "footer", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "img", "ins", "kbd", "li", "link",
    "label", "legend", "listing", "main", "map", "mark", "menu", "meta", "nav", "nobr", "ol", "optgroup", "option", "p", "picture", "pre", "q", "rb", "rp",
    "rt", "rtc", "ruby", "s", "samp", "section", "small", "source", "span", "strike", "strong", "style", "sub",
    "summary", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "time", "title", "tr", "track", "tt", "u",
    "ul", "var", "video", "wbr",
};

// The attributes a description uses on those elements. Besides these:
// data-* and aria-* attributes.
constexpr std::string_view kAllowedAttributes[] = {
    "abbr", "about", "accesskey", "align", "alink", "alt", "as", "autoplay", "axis", "background", "bgcolor",
    "border", "bordercolor", "bordercolordark", "bordercolorlight",
    "cellpadding", "cellspacing", "char", "charoff", "charset", "cite", "class", "clear", "color", "cols",
    "colspan", "compact", "content", "controls", "coords", "datetime", "decoding", "default", "dir", "draggable",
    "face", "fetchpriority", "frame", "headers", "height", "hidden", "href", "hreflang", "hspace", "http-equiv",
    "id", "ismap", "itemprop", "itemscope", "itemtype", "kind", "label", "lang", "leftmargin", "link", "loading",
    "longdesc", "loop", "marginheight", "marginwidth", "media", "muted", "name", "noshade", "nowrap", "open",
    "ping", "playsinline", "poster", "preload", "property", "referrerpolicy", "rel", "resource", "rev", "reversed",
    "role", "rows",
    "rowspan", "rules", "scope", "shape", "size", "sizes", "span", "spellcheck", "src", "srclang", "srcset",
    "start", "style", "summary", "tabindex", "target", "text", "title", "topmargin", "translate", "type",
    "typeof", "usemap", "valign", "value", "vlink", "vocab", "vspace", "width", "xml:lang", "xml:space", "xmlns",
};

// Attributes that hold addresses, on any element.
constexpr std::string_view kAddressAttributes[] = {
    "href", "xlink:href", "src", "srcset", "action", "formaction", "background", "poster",
    "cite", "data", "codebase", "longdesc", "lowsrc", "dynsrc", "ping", "manifest", "icon",
    "classid", "archive", "profile", "usemap", "xml:base", "itemtype",
};

template <std::size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// What an address is used for, which decides the rules it must keep.
enum class Use {
    Link,        // a place the buyer goes when clicking
    Picture,     // loaded into the page
    StyleSheet,  // loaded into the page and read as style
    Other,       // anything else: only checked for script
};

struct ElementView {
    const GumboElement* element;
    std::string name;
    GumboNamespaceEnum space;
    bool Foreign() const { return space != GUMBO_NAMESPACE_HTML; }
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

// Places in a text joined from pieces, asked for in rising order: each
// query goes on from the last, so a whole text costs one pass.
class PiecePositions {
public:
    struct Piece {
        std::size_t offset;  // where the piece starts in the joined text
        Position start;
        std::string_view text;
    };
    PiecePositions(std::vector<Piece> pieces, Position fallback)
        : pieces_(std::move(pieces)), fallback_(fallback) {
        Restart();
    }

    Position At(std::size_t offset) {
        if (pieces_.empty()) return fallback_;
        if (offset < pieces_[piece_].offset + walked_) Restart();
        while (piece_ + 1 < pieces_.size() && pieces_[piece_ + 1].offset <= offset) {
            ++piece_;
            walked_ = 0;
            at_ = pieces_[piece_].start;
        }
        const Piece& piece = pieces_[piece_];
        if (!piece.start.Known()) return fallback_;
        const std::size_t target = std::min(offset - piece.offset, piece.text.size());
        at_ = Advance(at_, piece.text.substr(walked_, target - walked_));
        walked_ = target;
        return at_;
    }

private:
    void Restart() {
        piece_ = 0;
        walked_ = 0;
        if (!pieces_.empty()) at_ = pieces_.front().start;
    }

    std::vector<Piece> pieces_;
    Position fallback_;
    std::size_t piece_ = 0;
    std::size_t walked_ = 0;  // how far into the current piece `at_` stands
    Position at_;
};

// How deep data: style sheets importing data: style sheets are followed.
constexpr int kMostNestedStyleSheets = 4;

class Checker {
public:
    explicit Checker(bool byteOrderMark) : byteOrderMark_(byteOrderMark) {}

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

        const bool refused = CheckElementItself(view);
        for (unsigned i = 0; i < view.element->attributes.length; ++i)
            CheckAttribute(view, *static_cast<const GumboAttribute*>(view.element->attributes.data[i]), refused);
        if (view.name == "style") CheckStyleElement(view);
    }

    // Whether the element itself is refused, which says enough of its attributes' names.
    bool CheckElementItself(const ElementView& view) {
        bool known = false, refused = false;
        for (const ActiveElement& active : kActiveElements)
            if (view.name == active.name) {
                Add(Here(), Severity::Error, "<" + view.name + "> " + std::string(active.what) + std::string(kRefused));
                known = refused = true;
            }
        for (const ObsoleteElement& obsolete : kObsoleteElements)
            if (view.name == obsolete.name) {
                Add(Here(), Severity::Note, "<" + view.name + "> is obsolete: " + std::string(obsolete.today));
                known = true;
            }
        if (Listed(kReadDifferentlyElements, view.name)) {
            Add(Here(), Severity::Error, "<" + view.name + ">" + std::string(kReadDifferently));
            known = refused = true;
        }
        if (view.name == "meta") CheckMeta(view);
        if (!known && !view.Foreign() && !Listed(kAllowedElements, view.name) && !IsCustomName(view.name)) {
            Add(Here(), Severity::Error,
                "<" + Shown(view.name) + "> is not among the elements a description may use; remove it");
            refused = true;
        }
        return refused;
    }

    // Whether an attribute's name outside the allowed ones needs a word:
    // names of other characters than letters, digits and "-:_." (stray
    // quotes, a "<") are never features of a browser, only slips.
    static bool MayBeAFeature(std::string_view key) {
        return std::all_of(key.begin(), key.end(), [](char c) {
            return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == ':' || c == '_' || c == '.';
        });
    }

    // Names no standard element will ever take (custom elements, Office's
    // "o:p"): browsers read them as ordinary elements, as the parser does.
    static bool IsCustomName(std::string_view name) {
        return name.find('-') != std::string_view::npos || name.find(':') != std::string_view::npos;
    }

    void CheckMeta(const ElementView& view) {
        const std::string equiv = AsciiLower(CompactAddress(AttributeValue(*view.element, "http-equiv")));
        if (equiv == "refresh")
            Add(Here(), Severity::Error,
                "<meta http-equiv=\"refresh\"> sends the buyer to another page" + std::string(kRefused));
        if (byteOrderMark_) return;  // the byte order mark decides the encoding, whatever the text declares
        std::string charset = AttributeValue(*view.element, "charset");
        if (charset.empty() && equiv == "content-type")
            charset = html::CharsetOfMetaContent(AttributeValue(*view.element, "content"));
        if (charset.empty()) return;
        switch (html::ClassifyCharset(charset)) {
            case html::CharsetKind::Utf8: return;
            case html::CharsetKind::Windows1252:
            case html::CharsetKind::AsciiCompatible:
                Add(Here(), Severity::Warning,
                    "The description declares the encoding " + Shown(charset) +
                        "; the marketplace stores descriptions as UTF-8, so its letters may show garbled");
                return;
            case html::CharsetKind::ChangesMarkup:
                Add(Here(), Severity::Error,
                    "The encoding " + Shown(charset) +
                        " makes browsers read other markup than the text shows; remove the declaration");
                return;
        }
    }

    void CheckAttribute(const ElementView& view, const GumboAttribute& attribute, bool elementRefused) {
        const std::string key = AttributeKey(attribute);
        const Position at = AttributePosition(attribute);
        if (key.size() > 2 && key.starts_with("on")) {
            Add(at, Severity::Error, "The event attribute " + Shown(key) + " runs JavaScript" + std::string(kRefused));
            return;
        }
        if (!view.Foreign() && !elementRefused && MayBeAFeature(key) && !Listed(kAllowedAttributes, key) &&
            !key.starts_with("data-") && !key.starts_with("aria-") && !key.starts_with("xmlns:"))
            Add(at, Severity::Error,
                "The attribute " + Shown(key) + " is not among the attributes a description may use; remove it");
        if (key == "style") {
            CheckStyleText(attribute.value, StyleSource::Declarations, [at](std::size_t) { return at; });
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
        if (!Listed(kAddressAttributes, key)) {
            // SVG and MathML take url() in their presentation attributes
            // (fill, mask, cursor, filter, marker-*...) and in what an
            // animation writes into them.
            if (view.Foreign())
                CheckStyleText(attribute.value, StyleSource::Value, [at](std::size_t) { return at; });
            return;
        }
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
        if (view.name == "link") return "linked resource";
        if (key == "src" && IsOneOf(view.name, {"video", "audio", "source", "track"})) return "media file";
        return "picture";
    }

    static Use UseOf(const ElementView& view, std::string_view key) {
        if (key == "href" || key == "xlink:href") {
            if (IsOneOf(view.name, {"a", "area", "base"}) || view.space == GUMBO_NAMESPACE_MATHML) return Use::Link;
            if (view.space == GUMBO_NAMESPACE_SVG) return Use::Picture;  // <image>, <use>, <feImage>, patterns...
            if (view.name == "link")
                return HasWord(AttributeValue(*view.element, "rel"), "stylesheet") ? Use::StyleSheet : Use::Picture;
            return Use::Other;
        }
        if (key == "src")
            return IsOneOf(view.name, {"img", "input", "source", "video", "audio", "track", "image"}) ? Use::Picture
                                                                                                   : Use::Other;
        if (IsOneOf(key, {"srcset", "lowsrc", "dynsrc", "background", "poster"})) return Use::Picture;
        if (IsOneOf(key, {"ping", "action", "formaction"})) return Use::Link;  // where a click or a form goes
        return Use::Other;
    }

    void JudgeAddress(std::string_view value, Use use, const std::string& what, Position at, int nesting = 0) {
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
        if (use == Use::Other) return;
        if (compact.empty() || compact.front() == '#') return;  // a place within the description
        if (scheme.empty() && !NamesHost(compact)) {
            Add(at, Severity::Warning,
                "The " + std::string(use == Use::Link ? "link" : what) + " " + Shown(TrimHtmlBlanks(value)) + " " +
                    std::string(kResolvesInFrame));
            return;
        }
        if (!IsValidHostAddress(value)) {
            Add(at, Severity::Warning,
                "The address " + Shown(TrimHtmlBlanks(value)) + " is not a valid address: it " + std::string(kResolvesInFrame));
            return;
        }
        if (use == Use::Link) JudgeLink(compact, scheme, at);
        else JudgeLoaded(compact, scheme, use, what, at, nesting);
    }

    void JudgeLink(const std::string& compact, const std::string& scheme, Position at) {
        if (scheme == "mailto") {
            Add(at, Severity::Error, "The mailto: link is refused; buyers write to you through the marketplace's messages");
            return;
        }
        if (scheme == "http") {
            Add(at, Severity::Error, "The link " + Shown(compact) + " goes over http; the marketplace takes only https links");
        } else if (!scheme.empty() && scheme != "https") {
            Add(at, Severity::Error,
                "The link " + Shown(compact) + " is not a marketplace page; links may go only to its own https pages");
            return;
        }
        const std::string host = HostOf(compact);
        if (IsMarketplaceHost(host)) return;
        if (const auto allowed = AllowedLinkTo(host, PathOf(compact))) {
            if (scheme != "http") Add(at, Severity::Note, AllowedLinkCondition(*allowed));
            return;
        }
        Add(at, Severity::Error,
            "The link to " + Shown(host.empty() ? compact : host) +
                " leaves the marketplace; links may go only to its own pages");
    }

    static std::string AllowedLinkCondition(const AllowedLink& allowed) {
        const std::string site(allowed.site);
        switch (allowed.purpose) {
            case LinkPurpose::ProductVideo:
                return "The link to " + site + " is allowed only for a video of this item";
            case LinkPurpose::FreightCarrier:
                return "The link to " + site +
                       " is allowed only for shipping or tracking with this carrier, one the marketplace approves";
            case LinkPurpose::LegalInformation:
                return "The link to " + site + " is allowed only as information the law requires you to show (" +
                       std::string(allowed.what) + ")";
        }
        return {};
    }

    void JudgeLoaded(const std::string& compact, const std::string& scheme, Use use, const std::string& what,
                     Position at, int nesting) {
        if (scheme == "data") {
            if (use == Use::StyleSheet) CheckDataStyleSheet(compact, at, nesting);
            return;
        }
        if (scheme.empty() || scheme == "https" || scheme == "blob") return;
        Add(at, Severity::Warning,
            "The " + what + " " + Shown(compact) + " is not loaded over https; the marketplace's https pages block it");
    }

    // A style sheet carried in its own address: read as any other, its
    // findings placed where the address stands.
    void CheckDataStyleSheet(const std::string& compact, Position at, int nesting) {
        const auto content = DecodeDataAddress(compact);
        if (!content) return;
        if (nesting >= kMostNestedStyleSheets) {
            Add(at, Severity::Error, "Style sheets nest too deeply in data: addresses to be checked; remove them");
            return;
        }
        const std::string text = html::DecodeAsBrowser(content->bytes).text;
        CheckStyleText(text, StyleSource::StyleSheet, [at](std::size_t) { return at; }, nesting + 1);
    }

    // `where` turns a byte offset in `css` into a place in the description.
    template <typename Where>
    void CheckStyleText(std::string_view css, StyleSource source, Where where, int nesting = 0) {
        for (const StyleItem& item : ScanStyleText(css, source)) {
            const Position at = where(item.offset);
            switch (item.kind) {
                case StyleItem::Kind::Picture: JudgeAddress(item.text, Use::Picture, "picture", at, nesting); break;
                case StyleItem::Kind::StyleSheet:
                    JudgeAddress(item.text, Use::StyleSheet, "style sheet", at, nesting);
                    break;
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
                case StyleItem::Kind::UnknownProperty:
                    Add(at, Severity::Error,
                        "The CSS property " + Shown(item.text) +
                            " is not among the properties a description may use; remove it");
                    break;
                case StyleItem::Kind::UnknownAtRule:
                    Add(at, Severity::Error,
                        "The CSS rule @" + Shown(item.text) + " is not among the rules a description may use; remove it");
                    break;
            }
        }
    }

    // The style text is the element's text children joined, however the
    // parser split them (around comments in SVG, for one).
    void CheckStyleElement(const ElementView& view) {
        const GumboVector& children = view.element->children;
        std::string text;
        std::vector<PiecePositions::Piece> pieces;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_CDATA && child->type != GUMBO_NODE_WHITESPACE)
                continue;
            const std::string_view piece = child->v.text.text;
            pieces.push_back({text.size(), PositionOf(child->v.text.start_pos), piece});
            text += piece;
        }
        PiecePositions positions(std::move(pieces), Here());
        CheckStyleText(text, StyleSource::StyleSheet, [&](std::size_t offset) { return positions.At(offset); });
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

    bool byteOrderMark_;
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
std::string ClosedAtTheEnd(std::string text) {
    return text + "\"'>";
}

// The message for a text cut before parsing.
std::string_view StopMessage(ParsePlan::Stop reason) {
    switch (reason) {
        case ParsePlan::Stop::TooDeep:
            return "From here on the markup nests too deeply to be checked; close the elements it opens";
        case ParsePlan::Stop::TooManyElements:
            return "From here on the markup holds too many elements to be checked; the rest is not checked";
        case ParsePlan::Stop::TooMuchWork:
        case ParsePlan::Stop::None: break;
    }
    return "From here on the markup is too tangled to be checked (elements left open); the rest is not checked";
}

}  // namespace

std::vector<Finding> CheckDescription(std::string_view bytes) {
    const html::DecodedText decoded = html::DecodeAsBrowser(bytes);
    const std::string_view html = decoded.text;
    ParsePlan plan = PlanParse(html);
    const bool whole = plan.stop == html.size();
    const ParsedHtml parsed(whole ? ClosedAtTheEnd(std::move(plan.text)) : std::move(plan.text));
    std::vector<Finding> findings = Checker(decoded.mark != html::ByteOrderMark::None).Run(*parsed.Document());

    // The places of the cuts, found in one pass over the text before them.
    Position at{1, 1};
    std::size_t walked = 0;
    auto positionOf = [&](std::size_t offset) {
        at = Advance(at, html.substr(walked, offset - walked));
        walked = offset;
        return at;
    };
    for (const std::size_t offset : plan.blankedAttributes) {
        if (offset >= plan.stop) break;
        const Position place = positionOf(offset);
        findings.push_back({place.line, place.column, Severity::Error,
                            "The tag has too many attributes; these and all after them are not checked; remove them"});
    }
    if (!whole) {
        const Position place = positionOf(plan.stop);
        findings.push_back({place.line, place.column, Severity::Error, std::string(StopMessage(plan.reason))});
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings;
}

}  // namespace market
