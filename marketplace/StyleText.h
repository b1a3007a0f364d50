#pragma once
// What the check looks for in style text: a style attribute's value, the
// content of a <style> element or a style sheet carried in a data: address,
// and the value of an SVG presentation attribute.
//
// The text is read with a CSS tokenizer, as a browser reads it: escapes,
// comments, strings and url() mean what they mean to the browser, so
// "\75 rl(", "u/**/rl(" or a "/*" inside a string fool nothing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace market {

// Where the style text stands, which decides how it is read.
enum class StyleSource {
    Declarations,  // a style attribute: "color:red; margin:0"
    StyleSheet,    // rules: "p { color:red } @media print { ... }"
    Value,         // one value: an SVG presentation attribute ("url(#m)")
};

struct StyleItem {
    enum class Kind {
        Picture,          // url(), image-set() and the like outside @import: a background, font, cursor...
        StyleSheet,       // @import "..." or @import url(...)
        Fixed,            // position: fixed
        Sticky,           // position: sticky
        Expression,       // expression(...), which old browsers ran as script
        Binding,          // behavior: or -moz-binding:, which attached script to elements
        UnknownProperty,  // a property outside the ones descriptions use
        UnknownAtRule,    // an at-rule outside the ones descriptions use
    };
    Kind kind;
    std::size_t offset = 0;  // byte offset in the style text where it starts
    std::string text;        // the address (escapes decoded) or the property or at-rule's name
};

// The items of `css`, in the order of their place in the text. Linear in
// the length of `css`.
std::vector<StyleItem> ScanStyleText(std::string_view css, StyleSource source);

}  // namespace market
