#pragma once
// What the check looks for in style text: a style attribute's value or the
// content of a <style> element.
//
// CSS lets any letter be written as an escape ("\75 rl(" is "url(") and lets
// comments stand anywhere, so the text is read with escapes decoded, comments
// dropped and letters in lower case before anything is looked for.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace market {

struct StyleItem {
    enum class Kind {
        Picture,     // url(...) outside @import: a background, list marker, font...
        StyleSheet,  // @import "..." or @import url(...)
        Fixed,       // position: fixed
        Sticky,      // position: sticky
        Expression,  // expression(...), which old browsers ran as script
        Binding,     // behavior: or -moz-binding:, which attached script to elements
    };
    Kind kind;
    std::size_t offset = 0;  // byte offset in the style text where it starts
    std::string address;     // for Picture and StyleSheet, as written (escapes decoded)
};

// The items of `css`, in the order of their place in the text.
std::vector<StyleItem> ScanStyleText(std::string_view css);

}  // namespace market
