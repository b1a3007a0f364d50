/*
 * Splits CSS text into tokens, one per call to Next, by moving the cursor `at_` through `text_`.
 * Next skips comments, notes where the token starts, and picks a Consume method from the first
 * byte. Each Consume method moves the cursor past what it reads and sets the token's type and
 * value. StartsIdent, StartsNumber and IsValidEscape only look ahead and never move the cursor, so
 * Next and ConsumeNumeric call them first to choose a path. NUL bytes and escapes that name no
 * usable code point become U+FFFD.
 */
#include "html/CssTokenizer.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"

namespace css {

using namespace ascii;
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsNewline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool IsWhitespace(char c) { return c == ' ' || c == '\t' || IsNewline(c); }
bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
// NUL counts as a name character so that it turns into U+FFFD inside a name instead of ending it.
// Every byte from 0x80 up counts too, so a multibyte UTF-8 character passes through one byte at a
// time.
bool IsIdentStart(char c) { return IsAsciiAlpha(c) || IsNonAscii(c) || c == '_' || c == '\0'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsAsciiDigit(c) || c == '-'; }
bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// Characters that may not stand unescaped inside an unquoted url().
bool IsNonPrintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1F) || byte == 0x7F;
}

}  // namespace

// A backslash before a line break is no escape. A backslash as the very last byte is one, and
// ConsumeEscape turns it into U+FFFD.
bool Tokenizer::IsValidEscape(std::size_t i) const {
    return At(i) == '\\' && i < text_.size() && !(i + 1 < text_.size() && IsNewline(text_[i + 1]));
}

// For example "-x", "--" and "-\41" start a name; "-1" and "-." do not.
bool Tokenizer::StartsIdent(std::size_t i) const {
    if (AtEnd(i)) return false;
    const char c = text_[i];
    if (c == '-') return (!AtEnd(i + 1) && (IsIdentStart(text_[i + 1]) || text_[i + 1] == '-')) || IsValidEscape(i + 1);
    if (IsIdentStart(c)) return true;
    return IsValidEscape(i);
}

// For example "+5", "-.5", ".5" and "7" start a number; "+.", "-a" and a lone "." do not.
bool Tokenizer::StartsNumber(std::size_t i) const {
    if (AtEnd(i)) return false;
    const char c = text_[i];
    if (c == '+' || c == '-') {
        if (IsAsciiDigit(At(i + 1)) && !AtEnd(i + 1)) return true;
        return At(i + 1) == '.' && !AtEnd(i + 2) && IsAsciiDigit(At(i + 2));
    }
    if (c == '.') return !AtEnd(i + 1) && IsAsciiDigit(At(i + 1));
    return IsAsciiDigit(c);
}

void Tokenizer::ConsumeNewline() {
    // CR LF is taken as one line break.
    if (At(at_) == '\r' && At(at_ + 1) == '\n' && !AtEnd(at_ + 1)) ++at_;
    ++at_;
}

void Tokenizer::SkipComments() {
    while (At(at_) == '/' && At(at_ + 1) == '*' && !AtEnd(at_ + 1)) {
        const std::size_t close = text_.find("*/", at_ + 2);
        at_ = close == std::string_view::npos ? text_.size() : close + 2;
    }
}

// After the backslash of a valid escape.
void Tokenizer::ConsumeEscape(std::string& out) {
    if (AtEnd(at_)) {
        out += kReplacement;
        return;
    }
    // Anything that is not a hex digit stands for itself, copied with its UTF-8 continuation
    // bytes; an escaped NUL still becomes U+FFFD.
    if (!IsHexDigit(text_[at_])) {
        // The whole character, however many bytes it takes.
        const std::size_t start = at_++;
        while (!AtEnd(at_) && (static_cast<unsigned char>(text_[at_]) & 0xC0) == 0x80) ++at_;
        if (text_[start] == '\0') out += kReplacement;
        else out.append(text_.substr(start, at_ - start));
        return;
    }
    char32_t code = 0;
    // At most six hex digits are read, and one blank after them ends the escape and is dropped.
    // For example "\41 B" gives "AB", while "\41  B" keeps one blank.
    for (int digits = 0; digits < 6 && !AtEnd(at_) && IsHexDigit(text_[at_]); ++digits, ++at_)
        code = code * 16 + static_cast<char32_t>(HexValue(text_[at_]));
    if (!AtEnd(at_) && IsWhitespace(text_[at_])) ConsumeNewline();
    // Zero, a surrogate or anything past 0x10FFFF, such as the six digits of "\110000", gives
    // U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    out += utf8::Encode(std::u32string(1, code));
}

void Tokenizer::ConsumeName(std::string& out) {
    while (!AtEnd(at_)) {
        const char c = text_[at_];
        if (IsIdentChar(c)) {
            out += c == '\0' ? std::string(kReplacement) : std::string(1, c);
            ++at_;
        } else if (IsValidEscape(at_)) {
            ++at_;
            ConsumeEscape(out);
        } else {
            return;
        }
    }
}

void Tokenizer::ConsumeString(char quote, Token& token) {
    token.type = TokenType::String;
    ++at_;
    while (!AtEnd(at_)) {
        const char c = text_[at_];
        if (c == quote) {
            ++at_;
            return;
        }
        if (IsNewline(c)) {
            token.type = TokenType::BadString;  // the line break is left for the next token
            return;
        }
        if (c == '\\') {
            // A backslash at the very end adds nothing, and an escaped line break continues the
            // string without adding anything.
            if (AtEnd(at_ + 1)) {
                ++at_;
            } else if (IsNewline(text_[at_ + 1])) {
                ++at_;
                ConsumeNewline();
            } else {
                ++at_;
                ConsumeEscape(token.value);
            }
            continue;
        }
        if (c == '\0') token.value += kReplacement;
        else token.value += c;
        ++at_;
    }
}

void Tokenizer::ConsumeNumeric(Token& token) {
    // The number's own text is not stored in the token's value; it lies between the token's offset
    // and the cursor. The fraction is read only when a digit follows the dot, so "3.px" gives the
    // Number "3" and leaves ".px" for the next token.
    if (At(at_) == '+' || At(at_) == '-') ++at_;
    while (!AtEnd(at_) && IsAsciiDigit(text_[at_])) ++at_;
    if (At(at_) == '.' && !AtEnd(at_ + 1) && IsAsciiDigit(At(at_ + 1))) {
        ++at_;
        while (!AtEnd(at_) && IsAsciiDigit(text_[at_])) ++at_;
    }
    // The exponent is read only when a digit follows the "e", with or without a sign. "1e" is
    // therefore the Dimension 1 with the unit "e", and "1e+" is the Dimension 1 with the unit "e"
    // followed by a "+" Delim.
    if ((At(at_) == 'e' || At(at_) == 'E') && !AtEnd(at_ + 1)) {
        std::size_t next = at_ + 1;
        if ((At(next) == '+' || At(next) == '-') && !AtEnd(next + 1)) ++next;
        if (!AtEnd(next) && IsAsciiDigit(At(next))) {
            at_ = next;
            while (!AtEnd(at_) && IsAsciiDigit(text_[at_])) ++at_;
        }
    }
    if (StartsIdent(at_)) {
        token.type = TokenType::Dimension;
        ConsumeName(token.value);
    } else if (At(at_) == '%' && !AtEnd(at_)) {
        token.type = TokenType::Percentage;
        ++at_;
    } else {
        token.type = TokenType::Number;
    }
}

void Tokenizer::ConsumeIdentLike(Token& token) {
    ConsumeName(token.value);
    if (At(at_) != '(' || AtEnd(at_)) {
        token.type = TokenType::Ident;
        return;
    }
    ++at_;
    // Blanks after "url(" are looked past. Before a quote they are skipped and the string becomes
    // its own token after the Function; otherwise ConsumeUrl skips them again.
    if (EqualsNoCase(token.value, "url")) {
        std::size_t next = at_;
        while (!AtEnd(next) && IsWhitespace(text_[next])) ++next;
        if (At(next) == '"' || At(next) == '\'') {
            at_ = next;  // a quoted url() is a function whose argument is a string
        } else {
            token.value.clear();
            ConsumeUrl(token);
            return;
        }
    }
    token.type = TokenType::Function;
}

void Tokenizer::ConsumeUrl(Token& token) {
    token.type = TokenType::Url;
    while (!AtEnd(at_) && IsWhitespace(text_[at_])) ++at_;
    while (!AtEnd(at_)) {
        const char c = text_[at_];
        if (c == ')') {
            ++at_;
            return;
        }
        // Blanks inside an unquoted url are allowed only right before ")" or at the end, so "url(a
        // b)" is a BadUrl.
        if (IsWhitespace(c)) {
            while (!AtEnd(at_) && IsWhitespace(text_[at_])) ++at_;
            if (AtEnd(at_)) return;
            if (text_[at_] == ')') {
                ++at_;
                return;
            }
            MakeBadUrl(token);
            return;
        }
        if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
            MakeBadUrl(token);
            return;
        }
        if (c == '\\') {
            if (!IsValidEscape(at_)) {
                MakeBadUrl(token);
                return;
            }
            ++at_;
            ConsumeEscape(token.value);
            continue;
        }
        token.value += c == '\0' ? std::string(kReplacement) : std::string(1, c);
        ++at_;
    }
}

// A bad url loads nothing: it keeps no address.
void Tokenizer::MakeBadUrl(Token& token) {
    token.type = TokenType::BadUrl;
    token.value.clear();
    ConsumeBadUrlRemnants();
}

// Skips up to and past the next ")". An escaped ")" does not count, so "url(a\)b)" ends only at
// the last bracket.
void Tokenizer::ConsumeBadUrlRemnants() {
    while (!AtEnd(at_)) {
        if (text_[at_] == ')') {
            ++at_;
            return;
        }
        if (IsValidEscape(at_)) {
            ++at_;
            std::string ignored;
            ConsumeEscape(ignored);
        } else {
            ++at_;
        }
    }
}

bool Tokenizer::Next(Token& token) {
    SkipComments();
    // At the end the token is left as it was and false is returned.
    if (AtEnd(at_)) return false;
    token.offset = at_;
    token.value.clear();
    const char c = text_[at_];
    auto single = [&](TokenType type) {
        token.type = type;
        ++at_;
        return true;
    };
    auto delim = [&] {
        token.type = TokenType::Delim;
        token.value.assign(1, c);
        ++at_;
        return true;
    };
    if (IsWhitespace(c)) {
        while (!AtEnd(at_) && IsWhitespace(text_[at_])) ++at_;
        token.type = TokenType::Whitespace;
        return true;
    }
    switch (c) {
        case '"':
        case '\'': ConsumeString(c, token); return true;
        case '#':
            // The value of a Hash leaves out the "#".
            if (!AtEnd(at_ + 1) && (IsIdentChar(text_[at_ + 1]) || IsValidEscape(at_ + 1))) {
                ++at_;
                token.type = TokenType::Hash;
                ConsumeName(token.value);
                return true;
            }
            return delim();
        case '(': return single(TokenType::LeftParen);
        case ')': return single(TokenType::RightParen);
        case ',': return single(TokenType::Comma);
        case ':': return single(TokenType::Colon);
        case ';': return single(TokenType::Semicolon);
        case '[': return single(TokenType::LeftBracket);
        case ']': return single(TokenType::RightBracket);
        case '{': return single(TokenType::LeftBrace);
        case '}': return single(TokenType::RightBrace);
        case '+':
        case '.':
            if (StartsNumber(at_)) {
                ConsumeNumeric(token);
                return true;
            }
            return delim();
        case '-':
            if (StartsNumber(at_)) {
                ConsumeNumeric(token);
                return true;
            }
            // This check must come before the name check, since "--" would also start a name.
            // Numbers come first, so "-->" cannot be mistaken for one.
            if (At(at_ + 1) == '-' && At(at_ + 2) == '>' && !AtEnd(at_ + 2)) {
                at_ += 3;
                token.type = TokenType::Cdc;
                return true;
            }
            if (StartsIdent(at_)) {
                ConsumeIdentLike(token);
                return true;
            }
            return delim();
        case '<':
            if (text_.substr(at_ + 1, 3) == "!--") {
                at_ += 4;
                token.type = TokenType::Cdo;
                return true;
            }
            return delim();
        case '@':
            // The "@" is not part of the value; "@ x" is a Delim.
            if (StartsIdent(at_ + 1)) {
                ++at_;
                token.type = TokenType::AtKeyword;
                ConsumeName(token.value);
                return true;
            }
            return delim();
        case '\\':
            if (IsValidEscape(at_)) {
                ConsumeIdentLike(token);
                return true;
            }
            return delim();
        default: break;
    }
    // Only digits are left at this point, since "+", "-" and "." were handled in the switch.
    if (IsAsciiDigit(c)) {
        ConsumeNumeric(token);
        return true;
    }
    if (IsIdentStart(c)) {
        ConsumeIdentLike(token);
        return true;
    }
    return delim();
}

}  // namespace css
