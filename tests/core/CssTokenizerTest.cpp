#include "html/CssTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using css::Token;
using css::TokenType;

// The tokens of `text` without whitespace, each as "type:value@offset".
std::string Tokens(std::string_view text)
{
    static const char* kNames[] = {"ident", "function", "at", "hash", "string", "bad-string", "url", "bad-url",
                                   "delim", "number", "percentage", "dimension", "ws", "cdo", "cdc", "colon",
                                   "semicolon", "comma", "[", "]", "(", ")", "{", "}"};
    css::Tokenizer tokenizer(text);
    Token token;
    std::string out;
    while (tokenizer.Next(token)) {
        if (token.type == TokenType::Whitespace) continue;
        if (!out.empty()) out += ' ';
        out += kNames[static_cast<int>(token.type)];
        if (!token.value.empty()) out += ":" + token.value;
        out += "@" + std::to_string(token.offset);
    }
    return out;
}

TEST(CssTokenizerTest, TokensAreCutAsTheStandardCutsThem)
{
    struct Case {
        const char* css;
        const char* tokens;
    };
    const Case cases[] = {
        {"color:red", "ident:color@0 colon@5 ident:red@6"},
        {"a{b:c}", "ident:a@0 {@1 ident:b@2 colon@3 ident:c@4 }@5"},
        {"url(x.png)", "url:x.png@0"},
        {"URL(  x.png  )", "url:x.png@0"},
        {"url('x.png')", "function:url@0 string:x.png@4 )@11"},
        {"url( \"x\" )", "function:url@0 string:x@5 )@9"},
        {"u\\72l(x)", "url:x@0"},                           // an escaped letter
        {"\\75 rl(x)", "url:x@0"},                          // a hex escape and the blank that ends it
        {"url(a b)", "bad-url@0"},                          // a blank inside an unquoted url
        {"url(a(b)x", "bad-url@0 ident:x@8"},               // "(" spoils it; the bad url ends at ")"
        {"url(a\\)b)", "url:a)b@0"},                       // an escaped ")" does not end it
        {"url(x", "url:x@0"},                               // the end of the text ends it
        {"\"a/*b\" c", "string:a/*b@0 ident:c@7"},          // no comment inside a string
        {"/*\"*/url(x)", "url:x@5"},                        // no string inside a comment
        {"u/**/rl(x)", "ident:u@0 function:rl@5 ident:x@8 )@9"},  // a comment splits the name
        {"\"a\nb\"", "bad-string:a@0 ident:b@3 string@4"},  // a line break spoils a string
        {"\"a\\\nb\"", "string:ab@0"},                       // an escaped line break continues it
        {"'\\'x'", "string:'x@0"},
        {"@import 'x'", "at:import@0 string:x@8"},
        {"@\\69mport", "at:import@0"},
        {"#fff #1a", "hash:fff@0 hash:1a@5"},
        {"10px 50% -2.5e3 +.5", "dimension:px@0 percentage@5 number@9 number@16"},
        {"<!-- -->", "cdo@0 cdc@5"},
        {"expression(x)", "function:expression@0 ident:x@11 )@12"},
        {"-webkit-image-set('a' 1x)", "function:-webkit-image-set@0 string:a@18 dimension:x@22 )@24"},
        {"--x:1", "ident:--x@0 colon@3 number@4"},
        {"\\0", "ident:\xEF\xBF\xBD@0"},                     // NUL escaped reads as U+FFFD
        {"\\", "ident:\xEF\xBF\xBD@0"},                      // a backslash at the end too
        {"a\\\nb", "ident:a@0 delim:\\@1 ident:b@3"},        // a backslash before a line break is no escape
        {"/* open comment", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.css), c.tokens) << c.css;
}

TEST(CssTokenizerTest, UnclosedUrlsAreReadInOnePass)
{
    // Each "url(" without its ")" is one bad url that runs to the end: the
    // text is read once, not once per "url(".
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "url(a(";
    css::Tokenizer tokenizer(text);
    Token token;
    int tokens = 0;
    while (tokenizer.Next(token)) ++tokens;
    EXPECT_EQ(tokens, 1);
    EXPECT_EQ(token.type, TokenType::BadUrl);
}

}  // namespace
