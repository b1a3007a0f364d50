/*
 * Checks ReplaceToken three ways: against a table of named cases, on one large input, and against
 * a slow character-by-character reference on random inputs. The table and NaiveReplace spell out
 * the rule. Every non-overlapping occurrence of the token is replaced, matched with case ignored
 * character by character. The value is inserted exactly as given. The scan runs left to right and
 * resumes after each match, so an inserted value is never searched again. An empty token leaves
 * the text unchanged.
 */
#include "browser/TokenReplace.h"

#include "base/Utf8Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One row of the table; name also becomes the generated test name, so it must stay made of letters
// and digits only.
struct ReplaceCase {
    const char* name;
    std::string text;
    std::string token;
    std::string value;
    std::string expected;
};

// gtest calls this to print a parameter in failure messages, so a failing row shows its name
// instead of its raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class TokenReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(TokenReplaceTable, ReplacesAsExpected)
{
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceToken(c.text, c.token, c.value), c.expected);
}

// Two traced rows: "aaaa" with "aaa" matches at 0, the scan resumes at 3, and the lone "a" is
// kept, giving "ba". In "##T##TOK", replacing "##TOK" by "OK" yields "##TOK", because text already
// scanned is never looked at again.
INSTANTIATE_TEST_SUITE_P(
    TokenReplace, TokenReplaceTable,
    ::testing::Values(
        ReplaceCase{"Simple", "a ##TOK b", "##TOK", "X", "a X b"},
        ReplaceCase{"EveryOccurrence", "##TOK-##TOK-##TOK", "##TOK", "v", "v-v-v"},
        ReplaceCase{"TextInOtherCase", "a ##tok b ##ToK c", "##TOK", "X", "a X b X c"},
        ReplaceCase{"TokenInOtherCase", "<##TITLE>", "##title", "t", "<t>"},
        ReplaceCase{"ValueKeepsItsCase", "##TOK", "##tok", "MiXeD", "MiXeD"},
        ReplaceCase{"ValueHoldsItsOwnToken", "##TOK and ##tok", "##TOK", "[##tok]",
                    "[##tok] and [##tok]"},
        ReplaceCase{"ValueMakesNewOccurrenceWithText", "##T##TOK", "##TOK", "OK",
                    "##TOK"},
        ReplaceCase{"Adjacent", "##TOK##TOK", "##TOK", "1", "11"},
        ReplaceCase{"OverlappingTakesLeftmost", "aaaa", "aaa", "b", "ba"},
        ReplaceCase{"OverlappingResumesBehindMatch", "ababab", "aba", "X", "Xbab"},
        ReplaceCase{"AtBothEnds", "##Tx##T", "##T", "<>", "<>x<>"},
        ReplaceCase{"WholeText", "##TOK", "##TOK", "", ""},
        ReplaceCase{"ByEmptyValue", "a##TOKb", "##TOK", "", "ab"},
        ReplaceCase{"Absent", "nothing here", "##TOK", "X", "nothing here"},
        ReplaceCase{"LongerThanText", "##T", "##TOK", "X", "##T"},
        ReplaceCase{"EmptyText", "", "##TOK", "X", ""},
        ReplaceCase{"EmptyToken", "abc", "", "X", "abc"},
        ReplaceCase{"LongerTokenIsNotMatchedByPrefix", "##GALLINKZ ##GALLINK", "##GALLINKZ",
                    "Z", "Z ##GALLINK"},
        ReplaceCase{"PrefixTokenMatchesInsideLonger", "##GALLINKZ", "##GALLINK", "L", "LZ"},
        ReplaceCase{"LineBreaksKept", "a\r\n##TOK\r\nb", "##tok", "x\r\ny",
                    "a\r\nx\r\ny\r\nb"},
        ReplaceCase{"AccentedLetterByCase", "caf\u00e9 CAF\u00c9", "\u00c9", "e",
                    "cafe CAFe"},
        ReplaceCase{"AccentedToken", "Na\u00efve NA\u00cfVE", "na\u00efve", "x", "x x"},
        ReplaceCase{"NonAsciiTextAsciiToken", "\u00e9 ##tok \u00e9##TOK\u00e9", "##TOK", "v",
                    "\u00e9 v \u00e9v\u00e9"},
        ReplaceCase{"NonAsciiValue", "[##tok]", "##TOK", "\u00fc\u00df", "[\u00fc\u00df]"},
        ReplaceCase{"CapitalShorterThanLetter", "a\u017fb", "S", "-", "a-b"},
        ReplaceCase{"AsciiTokenNeverMatchesOtherLetters", "\u00e9\u00c9", "E", "x",
                    "\u00e9\u00c9"},
        ReplaceCase{"NonAsciiTokenInAsciiText", "cafe", "\u00e9", "x", "cafe"},
        ReplaceCase{"InvalidBytesAroundMatch", "\xff##tok\xfe", "##TOK", "v", "\xffv\xfe"},
        ReplaceCase{"InvalidByteAsToken", "a\xff" "b\xff", "\xff", "-", "a-b-"},
        ReplaceCase{"TruncatedSequenceKept", "##T \xc3", "##t", "v", "v \xc3"},
        ReplaceCase{"TruncatedSequenceAsToken", "x\xe2\x82", "\xe2\x82", "y", "xy"},
        ReplaceCase{"InvalidTokenAbsent", "plain", "\x80", "y", "plain"},
        ReplaceCase{"LetterFirstToken", "aTokBtok", "TOK", "-", "a-B-"},
        ReplaceCase{"ManyCandidatesNoMatch", "#\u00e9##T#\u00e9##TO#", "##TOK", "v",
                    "#\u00e9##T#\u00e9##TO#"},
        ReplaceCase{"NonAsciiFirstCharacter", "\u00e9t\u00e9 \u00c9T\u00c9", "\u00c9T\u00c9", "s",
                    "s s"},
        ReplaceCase{"DotlessSmallIMatchesCapitalI", "\u0131i", "I", "-", "--"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// Twenty thousand pieces alternate an upper- and lower-case token, and the lower-case ones are
// followed by a two-byte letter, so the whole output must match, not just its start.
TEST(TokenReplace, LargeTextWithManyOccurrencesIsReplacedInFull)
{
    std::string text;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        text += (i % 2 ? "##tok\u00e9 " : "##TOK ");
        expected += (i % 2 ? "value\u00e9 " : "value ");
    }
    EXPECT_EQ(ReplaceToken(text, "##TOK", "value"), expected);
}

// The rule spelled out the slow way: capitalise both sides as characters,
// search there, and cut the original bytes at the corresponding places.
std::string NaiveReplace(const std::string& text, const std::string& token, const std::string& value)
{
    // Mirrors the EmptyToken row; without it, find with an empty pattern would match at every
    // position.
    if (token.empty()) return text;
    const std::u32string chars = utf8::Decode(text);
    // Positions found in upper are used to slice chars, so this relies on Upper giving one
    // character for each character, as with the long s in the pieces becoming S.
    const std::u32string upper = utf8::Upper(std::u32string_view(chars));
    const std::u32string upperToken = utf8::Upper(utf8::Decode(token));
    std::u32string out;
    const std::u32string value32 = utf8::Decode(value);
    std::size_t copied = 0;
    // Resuming at pos plus the token length keeps matches from overlapping: in "ababab" with "aba"
    // the second search starts at index 3 and finds nothing.
    for (auto pos = upper.find(upperToken); pos != std::u32string::npos;
         pos = upper.find(upperToken, pos + upperToken.size())) {
        out += chars.substr(copied, pos - copied);
        out += value32;
        copied = pos + upperToken.size();
    }
    out += chars.substr(copied);
    return utf8::Encode(out);
}

TEST(TokenReplace, AgreesWithCharacterwiseRuleOnRandomTexts)
{
    // Pieces that stress the scan: case pairs, multi-byte letters whose
    // capitals differ in length, stray and truncated bytes.
    const std::vector<std::string> pieces = {"#", "a", "A", "t", "T", "\u00e9", "\u00c9",
                                             "\u017f", "s", "S", "\u0131", "i", "I", "\xff",
                                             "\xc3", "\xe2\x82", "\u20ac", " "};
    // A fixed seed makes every run draw the same texts, so a failure can be reproduced from the
    // printed round number.
    std::mt19937 random(20240611);
    auto randomText = [&](std::size_t maxPieces) {
        std::string text;
        // The count runs from zero to maxPieces inclusive, so empty texts, tokens and values all
        // occur, and tokens span up to three pieces.
        const std::size_t count = random() % (maxPieces + 1);
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(24);
        const std::string token = randomText(3);
        const std::string value = randomText(3);
        // ASSERT stops at the first disagreement instead of reporting up to 3000 failures.
        ASSERT_EQ(ReplaceToken(text, token, value), NaiveReplace(text, token, value))
            << "round " << round;
    }
}

}  // namespace
