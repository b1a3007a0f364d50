#include "browser/TokenReplace.h"

#include "base/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Matching compares capitals character by character, as if both texts were
// upper-cased first. Rather than upper-casing the whole text for every token,
// the scan jumps between the bytes where a match can start (the token's first
// capital in either case, or any non-ASCII byte, whose character may capitalise
// to anything) and decodes only the characters it actually compares. Every
// search moves forward only, so a call is linear in the text for a fixed token.

namespace {

constexpr auto npos = std::string_view::npos;

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

char32_t AsciiUpper(unsigned char b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

// Bytes that `c` took in the text it was decoded from: a stray byte stands for
// itself, every other character for its (shortest, hence only valid) encoding.
std::size_t EncodedLength(char32_t c)
{
    if (c < 0x80 || (c >= 0xDC80 && c <= 0xDD7F)) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

// Bytes a sequence starting with `lead` claims; decoding a window of that size
// yields the same first character as decoding the whole text.
std::size_t ClaimedLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

struct UpperCharAt {
    char32_t upper;
    std::size_t length;  // in bytes
};

UpperCharAt ReadUpper(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {AsciiUpper(lead), 1};
    const char32_t c = utf8::Decode(text.substr(i, ClaimedLength(lead))).front();
    return {utf8::UpperChar(c), EncodedLength(c)};
}

// Byte length of the match of `upperToken` at text[i], or npos.
std::size_t MatchAt(std::string_view text, std::size_t i, std::u32string_view upperToken)
{
    std::size_t j = i;
    for (char32_t wanted : upperToken) {
        if (j >= text.size()) return npos;
        const UpperCharAt c = ReadUpper(text, j);
        if (c.upper != wanted) return npos;
        j += c.length;
    }
    return j - i;
}

std::size_t FindNonAscii(std::string_view text, std::size_t from)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & kHighBits) break;
    }
    for (; i < text.size(); ++i)
        if (!IsAsciiByte(text[i])) return i;
    return npos;
}

// The next position at or after a start that only ever grows. The answer is
// kept until the start passes it, so the searches of one scan stay linear.
template <typename Find>
class ForwardSearch {
public:
    explicit ForwardSearch(Find find) : find_(find) {}

    std::size_t From(std::size_t start)
    {
        if (!searched_ || (found_ != npos && found_ < start)) {
            found_ = find_(start);
            searched_ = true;
        }
        return found_;
    }

private:
    Find find_;
    std::size_t found_ = npos;
    bool searched_ = false;
};

struct ByteSearch {
    std::string_view text;
    char byte;
    bool enabled;
    std::size_t operator()(std::size_t from) const { return enabled ? text.find(byte, from) : npos; }
};

struct NonAsciiSearch {
    std::string_view text;
    std::size_t operator()(std::size_t from) const { return FindNonAscii(text, from); }
};

// Where a character may start whose capital is `first`: that capital or its
// small letter as an ASCII byte, or any non-ASCII character.
class CandidateFinder {
public:
    CandidateFinder(std::string_view text, char32_t first)
        : capital_(ByteSearch{text, static_cast<char>(first), first < 0x80}),
          small_(ByteSearch{text, static_cast<char>(first + 32), first >= 'A' && first <= 'Z'}),
          nonAscii_(NonAsciiSearch{text})
    {
    }

    std::size_t From(std::size_t start)
    {
        return std::min({capital_.From(start), small_.From(start), nonAscii_.From(start)});
    }

private:
    ForwardSearch<ByteSearch> capital_;
    ForwardSearch<ByteSearch> small_;
    ForwardSearch<NonAsciiSearch> nonAscii_;
};

}  // namespace

std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value)
{
    if (token.empty()) return std::string(text);
    const std::u32string upperToken = utf8::Upper(utf8::Decode(token));

    std::string out;
    bool replaced = false;
    std::size_t copied = 0;  // the text before this position is in `out`
    CandidateFinder candidates(text, upperToken.front());
    for (std::size_t i = candidates.From(0); i != npos; i = candidates.From(i)) {
        const std::size_t matched = MatchAt(text, i, upperToken);
        if (matched == npos) {
            i += ReadUpper(text, i).length;
            continue;
        }
        if (!replaced) out.reserve(text.size() + value.size());
        replaced = true;
        out.append(text.substr(copied, i - copied));
        out.append(value);
        i += matched;  // resume behind the occurrence: the value is never rescanned
        copied = i;
    }
    if (!replaced) return std::string(text);
    out.append(text.substr(copied));
    return out;
}
