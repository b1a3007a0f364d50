#pragma once
// Reading HTML token by token as a browser's tokenizer reads it: start and end
// tags with their attributes (double, single or no quotes, in any order),
// text, comments, and the raw text of script and style, which is skipped. No
// tree is built, so a reader that wants a few elements stops once it has them
// instead of parsing megabytes of page.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace html {

struct Attribute {
    std::string_view name;   // as written
    std::string_view value;  // as written: character references not yet decoded
};

enum class TokenKind { StartTag, EndTag, Text, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view name;              // tags: as written
    std::vector<Attribute> attributes;  // start tags: in the order written
    std::string_view text;              // text: as written, references not yet decoded
};

class Scanner {
public:
    explicit Scanner(std::string_view page) : page_(page) {}

    // The next token; kind End once the page is used up. The token, and the
    // views in it, stay valid until the next call.
    const Token& Next();

private:
    const Token& TextToNextLessThan();
    bool ReadTag(std::size_t nameStart, TokenKind kind);
    void SkipComment();
    void SkipToClosingBracket();
    void EnterRawText();
    std::size_t EndOfRawText(std::string_view elementName) const;

    std::string_view page_;
    std::size_t pos_ = 0;
    Token token_;
    std::string_view rawTextElement_;  // set after a script, style or the like began
    bool rawTextShown_ = false;        // title and textarea: text, but no tags inside
};

// Whether `name` is `lowerName` in any ASCII letter case.
bool NameIs(std::string_view name, std::string_view lowerName);

// The value of the tag's first attribute called `lowerName`, as written.
std::optional<std::string_view> FindAttribute(const Token& tag, std::string_view lowerName);

// Whether the class list `classes` (an attribute value as written) holds `className` as one of its tokens.
bool HasClass(std::string_view classes, std::string_view className);

// Elements that have no end tag and hold nothing (img, br, meta and the like).
bool IsVoidElement(std::string_view name);

enum class Context { Text, AttributeValue };

// The character references of `raw` decoded as a browser decodes them in text
// or in an attribute value; anything that is no reference stays as written.
std::string DecodeReferences(std::string_view raw, Context context);

// The text of a named reference ("amp;", "eacute", ...), if the name is one.
std::optional<std::string_view> NamedReferenceText(std::string_view name);

// Text as a reader sees it: every run of white space (no-break spaces and the
// other Unicode spaces included) made one blank, and none at either end.
std::string CollapseWhiteSpace(std::string_view text);

// Text made safe for HTML text and attribute values alike: "&", "<", ">" and
// the double quote written as character references.
std::string EscapeForHtml(std::string_view text);

}  // namespace html
