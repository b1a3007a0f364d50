/*
 * Scans CSS text (a style attribute's declarations, a whole style sheet, or a single value) with
 * the CSS tokenizer and reports loaded addresses, imported sheets, unknown at-rules and
 * properties, binding properties, expression() calls and fixed or sticky positions. StyleScanner
 * takes the tokens one by one and keeps a stack of open blocks, so each token is known to stand
 * among declarations, among rules or inside a value. A declaration is an identifier that starts a
 * statement and is directly followed by a colon. It stays pending until a ";" or "}" at its own
 * depth ends it, and only then is it judged. Items are gathered out of text order and sorted by
 * offset at the end.
 */
#include "marketplace/StyleText.h"

#include "base/AsciiText.h"
#include "html/CssTokenizer.h"

#include <algorithm>
#include <array>
#include <optional>

namespace market {

using namespace ascii;
using css::Token;
using css::TokenType;
namespace {

// The properties a description uses for its layout and text, which every
// current browser reads alike. Vendor-prefixed forms of these pass too.
constexpr std::string_view kProperties[] = {
    "accent-color", "align-content", "align-items", "align-self", "all", "animation", "animation-delay",
    "animation-direction", "animation-duration", "animation-fill-mode", "animation-iteration-count",
    "animation-name", "animation-play-state", "animation-timing-function", "appearance", "aspect-ratio",
    "backdrop-filter", "backface-visibility", "background", "background-attachment", "background-blend-mode",
    "background-clip", "background-color", "background-image", "background-origin", "background-position",
    "background-position-x", "background-position-y", "background-repeat", "background-size", "block-size",
    "border", "border-block", "border-block-end", "border-block-start", "border-bottom", "border-bottom-color",
    "border-bottom-left-radius", "border-bottom-right-radius", "border-bottom-style", "border-bottom-width",
    "border-collapse", "border-color", "border-image", "border-image-outset", "border-image-repeat",
    "border-image-slice", "border-image-source", "border-image-width", "border-inline", "border-inline-end",
    "border-inline-start", "border-left", "border-left-color", "border-left-style", "border-left-width",
    "border-radius", "border-right", "border-right-color", "border-right-style", "border-right-width",
    "border-spacing", "border-style", "border-top", "border-top-color", "border-top-left-radius",
    "border-top-right-radius", "border-top-style", "border-top-width", "border-width", "bottom", "box-align",
    "box-decoration-break", "box-flex", "box-orient", "box-pack", "box-shadow", "box-sizing", "break-after",
    "break-before", "break-inside", "caption-side", "caret-color", "clear", "clip", "clip-path", "clip-rule",
    "color", "color-scheme", "column-count", "column-fill", "column-gap", "column-rule", "column-rule-color",
    "column-rule-style", "column-rule-width", "column-span", "column-width", "columns", "contain", "container",
    "container-name", "container-type", "content", "content-visibility", "counter-increment", "counter-reset",
    "counter-set", "cursor", "direction", "display", "empty-cells", "fill", "fill-opacity", "fill-rule", "filter",
    "flex", "flex-basis", "flex-direction", "flex-flow", "flex-grow", "flex-shrink", "flex-wrap", "float", "font",
    "font-display", "font-family", "font-feature-settings", "font-kerning", "font-optical-sizing", "font-size",
    "font-size-adjust", "font-smoothing", "font-stretch", "font-style", "font-synthesis", "font-variant",
    "font-variant-caps", "font-variant-ligatures", "font-variant-numeric", "font-weight", "gap", "grid",
    "grid-area", "grid-auto-columns", "grid-auto-flow", "grid-auto-rows", "grid-column", "grid-column-end",
    "grid-column-gap", "grid-column-start", "grid-gap", "grid-row", "grid-row-end", "grid-row-gap",
    "grid-row-start", "grid-template", "grid-template-areas", "grid-template-columns", "grid-template-rows",
    "height", "hyphens", "image-rendering", "inline-size", "inset", "inset-block", "inset-inline", "isolation",
    "justify-content", "justify-items", "justify-self", "left", "letter-spacing", "line-break", "line-clamp",
    "line-height", "list-style", "list-style-image", "list-style-position", "list-style-type", "margin",
    "margin-block", "margin-block-end", "margin-block-start", "margin-bottom", "margin-inline", "margin-inline-end",
    "margin-inline-start", "margin-left", "margin-right", "margin-top", "marker", "marker-end", "marker-mid",
    "marker-start", "mask", "mask-image", "mask-position", "mask-repeat", "mask-size", "mask-type",
    "max-block-size", "max-height", "max-inline-size", "max-width", "min-block-size", "min-height",
    "min-inline-size", "min-width", "mix-blend-mode", "object-fit", "object-position", "opacity", "order",
    "orphans", "outline", "outline-color", "outline-offset", "outline-style", "outline-width", "overflow",
    "overflow-wrap", "overflow-x", "overflow-y", "overscroll-behavior", "padding", "padding-block",
    "padding-block-end", "padding-block-start", "padding-bottom", "padding-inline", "padding-inline-end",
    "padding-inline-start", "padding-left", "padding-right", "padding-top", "page-break-after", "page-break-before",
    "page-break-inside", "paint-order", "perspective", "perspective-origin", "place-content", "place-items",
    "place-self", "pointer-events", "position", "quotes", "resize", "right", "rotate", "row-gap", "scale",
    "scroll-behavior", "scroll-margin", "scroll-padding", "scroll-snap-align", "scroll-snap-type",
    "scrollbar-color", "scrollbar-width", "shape-image-threshold", "shape-margin", "shape-outside", "size", "src",
    "stop-color", "stop-opacity", "stroke", "stroke-dasharray", "stroke-dashoffset", "stroke-linecap",
    "stroke-linejoin", "stroke-miterlimit", "stroke-opacity", "stroke-width", "tab-size", "table-layout",
    "tap-highlight-color", "text-align", "text-align-last", "text-decoration", "text-decoration-color",
    "text-decoration-line", "text-decoration-style", "text-decoration-thickness", "text-emphasis",
    "text-fill-color", "text-indent", "text-justify", "text-orientation", "text-overflow", "text-rendering",
    "text-shadow", "text-size-adjust", "text-stroke", "text-stroke-color", "text-stroke-width", "text-transform",
    "text-underline-offset", "text-underline-position", "text-wrap", "text-wrap-mode", "text-wrap-style", "top",
    "touch-action", "transform", "transform-origin", "transform-style", "transition", "transition-delay",
    "transition-duration", "transition-property", "transition-timing-function", "translate", "unicode-bidi",
    "unicode-range", "user-select", "vector-effect", "vertical-align", "visibility", "white-space",
    "white-space-collapse", "widows", "width", "will-change", "word-break", "word-spacing", "word-wrap",
    "writing-mode", "z-index", "zoom",
};

// At-rules a description's style sheet uses.
constexpr std::string_view kAtRules[] = {
    "charset", "container", "counter-style", "font-face", "font-feature-values", "import", "keyframes",
    "layer", "media", "namespace", "page", "property", "supports", "-webkit-keyframes", "-moz-keyframes",
};

// At-rules whose block holds rules rather than declarations.
constexpr std::string_view kGroupingAtRules[] = {
    "media", "supports", "layer", "container", "keyframes", "-webkit-keyframes", "-moz-keyframes",
};

// Functions that load what their string argument names.
constexpr std::string_view kLoadingFunctions[] = {
    "url", "src", "image-set", "-webkit-image-set", "image", "-webkit-image", "cross-fade", "-webkit-cross-fade",
};

// A linear search of one of the fixed tables above; they are all lower case, so callers pass
// lower-cased names.
template <std::size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Strips one leading vendor prefix, so "-webkit-box-shadow" is looked up as "box-shadow"; a name
// without one comes back unchanged.
std::string_view WithoutVendorPrefix(std::string_view name) {
    for (const std::string_view prefix : {"-webkit-", "-moz-", "-ms-", "-o-"})
        if (name.starts_with(prefix)) return name.substr(prefix.size());
    return name;
}

// Word's own properties ("mso-bidi-font-weight"), which text pasted from it
// carries and every browser ignores.
bool IsOfficeProperty(std::string_view name) { return name.starts_with("mso-"); }

// An open block. As the standard reads them, a block ends only at its own
// closing token: a "}" inside parentheses closes nothing.
struct Block {
    // Declarations and Rules are brace blocks holding statements; Parenthesis, Bracket and Brace
    // open inside a value, where ";" ends nothing and no property starts.
    enum class Kind { Declarations, Rules, Parenthesis, Bracket, Brace };
    Kind kind;
    std::string function;  // for a parenthesis opened by a function: its name in lower case
};

// A declaration seen up to its colon, judged once it ends.
struct PendingDeclaration {
    std::string property;  // lower case
    std::size_t offset = 0;
    // Equal to blocks_.size() when the name was read; only a ";" or "}" at this same depth ends
    // the declaration.
    std::size_t depth = 0;  // the block it stands in
    // Only the position check reads it: in "position: fixed" it holds "fixed".
    std::optional<std::string> firstWord;  // the first identifier of its value, lower case
};

class StyleScanner {
public:
    explicit StyleScanner(StyleSource source) : source_(source) {}

    std::vector<StyleItem> Run(std::string_view text) {
        css::Tokenizer tokenizer(text);
        Token token;
        while (tokenizer.Next(token)) Take(token);
        // Judges a top-level declaration the text ends without ";", as in a style attribute
        // reading "position: fixed".
        EndDeclaration(0);
        // Declaration items carry their property's offset but are pushed once the declaration
        // ends, after any address in its value, and an import carries its at-keyword's offset.
        // Example: "bg: url(x)" pushes a picture at 4, then an unknown property at 0; sorting puts
        // the property first, and the stable sort keeps equal offsets in push order.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const StyleItem& a, const StyleItem& b) { return a.offset < b.offset; });
        return std::move(items_);
    }

private:
    // With no open block the source decides: an attribute's text is declarations, a sheet holds
    // rules, and a lone value acts like the inside of parentheses, so neither ";" nor an
    // identifier there starts a declaration.
    Block::Kind Context() const {
        if (!blocks_.empty()) return blocks_.back().kind;
        switch (source_) {
            case StyleSource::Declarations: return Block::Kind::Declarations;
            case StyleSource::StyleSheet: return Block::Kind::Rules;
            case StyleSource::Value: return Block::Kind::Parenthesis;
        }
        // Reached only for a value outside the enumeration.
        return Block::Kind::Parenthesis;
    }

    // Empty unless the innermost block is a parenthesis opened by a function, so a string directly
    // inside url(...) or image-set(...) is an address, but one inside a further "(" is not.
    std::string_view EnclosingFunction() const {
        return blocks_.empty() ? std::string_view() : std::string_view(blocks_.back().function);
    }

    void Take(const Token& token) {
        // Dropped before anything else, so blanks neither use up a statement start nor break "name
        // : value" apart.
        if (token.type == TokenType::Whitespace) return;
        // Only the first non-blank token of a statement may be an at-keyword or a property name;
        // every token clears the flag, and only EndStatement sets it again.
        const bool startsStatement = atStatementStart_;
        atStatementStart_ = false;
        switch (token.type) {
            // An unquoted url(...) arrives as one token and is always an address (or the imported
            // sheet).
            case TokenType::Url: AddAddress(token.offset, token.value); break;
            case TokenType::String:
                if (Listed(kLoadingFunctions, EnclosingFunction())) AddAddress(token.offset, token.value);
                else if (importPending_ && blocks_.size() == importDepth_) AddAddress(token.offset, token.value);
                break;
            case TokenType::Function: OpenFunction(token); break;
            case TokenType::LeftParen: blocks_.push_back({Block::Kind::Parenthesis, {}}); break;
            case TokenType::LeftBracket: blocks_.push_back({Block::Kind::Bracket, {}}); break;
            case TokenType::RightParen: CloseInner(Block::Kind::Parenthesis); break;
            case TokenType::RightBracket: CloseInner(Block::Kind::Bracket); break;
            case TokenType::LeftBrace: OpenBlock(); break;
            case TokenType::RightBrace: CloseBlock(); break;
            case TokenType::Semicolon:
                if (Context() == Block::Kind::Declarations || Context() == Block::Kind::Rules) {
                    EndDeclaration(blocks_.size());
                    EndStatement();
                }
                break;
            case TokenType::AtKeyword:
                if (startsStatement) StartAtRule(token);
                break;
            case TokenType::Ident:
                // An identifier opening a statement among declarations is kept only as a
                // candidate: every token but a colon falls through to the reset at the end.
                if (startsStatement && Context() == Block::Kind::Declarations) {
                    candidate_ = PendingDeclaration{AsciiLower(token.value), token.offset, blocks_.size(), {}};
                    return;  // a declaration only once its colon follows
                }
                // The first later identifier at the declaration's own depth is its value's first
                // word; identifiers inside a function's parentheses stand deeper and are not
                // taken.
                if (pending_ && pending_->depth == blocks_.size() && !pending_->firstWord)
                    pending_->firstWord = AsciiLower(token.value);
                break;
            case TokenType::Colon:
                // Only one declaration is pending at a time; the colon promotes the candidate only
                // when none is.
                if (candidate_ && candidate_->depth == blocks_.size() && !pending_) {
                    pending_ = std::move(candidate_);
                    candidate_.reset();
                    return;
                }
                break;
            default: break;
        }
        // Any token that did not return above ends the chance that an earlier identifier was a
        // property name.
        candidate_.reset();
    }

    // expression() is reported at its name; the lower-cased name stays on the block so strings
    // inside it know their function.
    void OpenFunction(const Token& token) {
        std::string name = AsciiLower(token.value);
        if (name == "expression") items_.push_back({StyleItem::Kind::Expression, token.offset, {}});
        blocks_.push_back({Block::Kind::Parenthesis, std::move(name)});
    }

    // While an @import is pending, the first address at its depth or one level in (the string
    // inside url("...")) is the imported sheet, reported at the @import's offset, and the import
    // is done. Any other address is a picture.
    void AddAddress(std::size_t offset, const std::string& address) {
        if (importPending_ && blocks_.size() <= importDepth_ + 1) {
            items_.push_back({StyleItem::Kind::StyleSheet, importOffset_, address});
            importPending_ = false;
            return;
        }
        items_.push_back({StyleItem::Kind::Picture, offset, address});
    }

    // The name is kept until the statement ends so OpenBlock can tell grouping rules; an unknown
    // at-rule is reported with its name.
    void StartAtRule(const Token& token) {
        const std::string name = AsciiLower(token.value);
        atRule_ = name;
        if (!Listed(kAtRules, name)) items_.push_back({StyleItem::Kind::UnknownAtRule, token.offset, name});
        if (name == "import") {
            importPending_ = true;
            importDepth_ = blocks_.size();
            importOffset_ = token.offset;
        }
    }

    // Also drops a pending import, so an @import whose statement ends before any address reports
    // nothing.
    void EndStatement() {
        atStatementStart_ = true;
        importPending_ = false;
        atRule_.reset();
        candidate_.reset();
    }

    // A ")" or "]" closes the innermost block when it is of its kind, and
    // is an ordinary token anywhere else.
    void CloseInner(Block::Kind kind) {
        if (!blocks_.empty() && blocks_.back().kind == kind) blocks_.pop_back();
    }

    // Any pending declaration at this depth was really a nested rule's selector, as in "a:hover
    // {", and is dropped rather than judged.
    void OpenBlock() {
        // "name: value {" was a nested rule, not a declaration.
        if (pending_ && pending_->depth == blocks_.size()) pending_.reset();
        // A grouping at-rule such as @media gets a Rules block; inside a value the brace is a
        // Brace. Otherwise it is Declarations: a rule's body after its selector, @font-face, a
        // keyframe step such as "from {", or a nested rule.
        Block::Kind kind = Block::Kind::Declarations;
        if (atRule_ && Listed(kGroupingAtRules, *atRule_)) kind = Block::Kind::Rules;
        else if (Context() == Block::Kind::Parenthesis || Context() == Block::Kind::Bracket ||
                 Context() == Block::Kind::Brace)
            kind = Block::Kind::Brace;
        blocks_.push_back({kind, {}});
        // The block's first token may now start a statement.
        EndStatement();
    }

    void CloseBlock() {
        if (blocks_.empty()) return;
        const Block::Kind kind = blocks_.back().kind;
        // A "}" inside a parenthesis or bracket closes nothing, as the standard reads it.
        if (kind == Block::Kind::Parenthesis || kind == Block::Kind::Bracket) return;
        // Judges the block's last declaration, which needs no ";": in "a { color: red }" it is
        // judged here.
        EndDeclaration(blocks_.size());
        blocks_.pop_back();
        // A brace inside a value ends no statement.
        if (kind == Block::Kind::Brace) return;
        EndDeclaration(blocks_.size());
        EndStatement();
    }

    // Judges and clears the pending declaration only when it stands at `depth`; one at another
    // depth is left pending.
    void EndDeclaration(std::size_t depth) {
        if (!pending_ || pending_->depth != depth) return;
        JudgeDeclaration(*pending_);
        pending_.reset();
    }

    void JudgeDeclaration(const PendingDeclaration& declaration) {
        const std::string& property = declaration.property;
        // Custom properties are never reported, but the address and expression checks in their
        // values have already run token by token.
        if (property.starts_with("--")) return;  // a custom property: its value is scanned all the same
        // Neither name is listed, so they get their own kind instead of being reported as unknown.
        if (property == "behavior" || property == "-moz-binding") {
            items_.push_back({StyleItem::Kind::Binding, declaration.offset, {}});
            return;
        }
        // A name counts as known when it is listed as written or once its vendor prefix is
        // stripped, or when it starts with "mso-"; "-webkit-foo" is still reported.
        if (!Listed(kProperties, property) && !Listed(kProperties, WithoutVendorPrefix(property)) &&
            !IsOfficeProperty(property)) {
            items_.push_back({StyleItem::Kind::UnknownProperty, declaration.offset, property});
            return;
        }
        // Only position's first word matters: "fixed" and either sticky form each give their own
        // kind; other values report nothing.
        if (property != "position" || !declaration.firstWord) return;
        const std::string& value = *declaration.firstWord;
        if (value == "fixed") items_.push_back({StyleItem::Kind::Fixed, declaration.offset, {}});
        if (value == "sticky" || value == "-webkit-sticky")
            items_.push_back({StyleItem::Kind::Sticky, declaration.offset, {}});
    }

    StyleSource source_;
    std::vector<StyleItem> items_;
    std::vector<Block> blocks_;
    // True at the start, so the first token of the text may open a statement.
    bool atStatementStart_ = true;
    std::optional<PendingDeclaration> candidate_;
    std::optional<PendingDeclaration> pending_;
    std::optional<std::string> atRule_;
    bool importPending_ = false;
    // The block depth at the @import, against which the depth of its address is compared.
    std::size_t importDepth_ = 0;
    // Where the @import's at-keyword starts, which its sheet item reports.
    std::size_t importOffset_ = 0;
};

}  // namespace

std::vector<StyleItem> ScanStyleText(std::string_view css, StyleSource source) {
    // A fresh scanner per call, since every field of it is state for one text.
    return StyleScanner(source).Run(css);
}

}  // namespace market
