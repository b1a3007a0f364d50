#pragma once
// Style text cut into tokens the way a browser's CSS parser cuts it: comments,
// strings, escapes, url() and bad urls follow the tokenization of CSS Syntax
// Level 3. Tokens are produced one at a time, each in constant extra memory,
// and the whole text in one pass, so any text is read in linear time.
//
// Line breaks are "\n", "\r\n", "\r" or "\f"; a NUL reads as U+FFFD. Bytes of
// 0x80 and above count as letters of names, as non-ASCII characters do.
#include <cstddef>
#include <string>
#include <string_view>

namespace css {

enum class TokenType {
    Ident, Function, AtKeyword, Hash, String, BadString, Url, BadUrl, Delim,
    Number, Percentage, Dimension, Whitespace, Cdo, Cdc, Colon, Semicolon, Comma,
    LeftBracket, RightBracket, LeftParen, RightParen, LeftBrace, RightBrace,
};

struct Token {
    TokenType type = TokenType::Delim;
    std::size_t offset = 0;  // where the token starts in the text
    // Escapes decoded: the name of an ident, function, at-keyword or hash
    // (without "(", "@", "#"), the content of a string or url, the unit of a
    // dimension, the character of a delim.
    std::string value;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}
    // The next token into `token`; false at the end of the text.
    bool Next(Token& token);

private:
    char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool AtEnd(std::size_t i) const { return i >= text_.size(); }
    bool IsValidEscape(std::size_t i) const;
    bool StartsIdent(std::size_t i) const;
    bool StartsNumber(std::size_t i) const;
    void SkipComments();
    void ConsumeEscape(std::string& out);
    void ConsumeName(std::string& out);
    void ConsumeString(char quote, Token& token);
    void ConsumeNumeric(Token& token);
    void ConsumeIdentLike(Token& token);
    void ConsumeUrl(Token& token);
    void MakeBadUrl(Token& token);
    void ConsumeBadUrlRemnants();
    void ConsumeNewline();

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace css
