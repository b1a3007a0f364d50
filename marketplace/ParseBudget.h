#pragma once
// A guard that keeps the HTML parser's work and memory in proportion to the
// text, run before the text is parsed.
//
// The parser has no limits of its own: its work per tag grows with the
// elements open at that point, it compares every attribute of a tag with every
// other, and it copies open formatting elements (<b>, <font>...) again and
// again. The pass below follows the text tag by tag with a model of the
// parser's stack of open elements that never counts fewer than the parser
// holds: every "<" followed by a letter counts as an element, even inside an
// attribute value or a comment, and an end tag closes elements only where the
// parser's rules certainly close them. Where the model passes a limit, the
// text is cut; a tag's attributes beyond the first few hundred are blanked,
// and so are repeated attributes, which browsers ignore and the parser may
// run into the next attribute's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace market {

struct ParseBudget {
    // Browsers stop nesting at 512 levels and build another tree below that.
    std::size_t mostDepth = 512;
    // Elements the parser makes, copies included, each counted with its
    // attributes: about 150 MB of the parser's memory.
    std::size_t mostElements = 400'000;
    std::size_t mostAttributes = 256;  // per tag
    std::uint64_t mostWork = 150'000'000;  // about a second of parsing
};

struct ParsePlan {
    enum class Stop { None, TooDeep, TooManyElements, TooMuchWork };
    std::string text;  // what the parser may read: the text up to `stop`, excess and repeated attributes blanked
    std::size_t stop = 0;  // where the text was cut (its whole length when it was not)
    Stop reason = Stop::None;
    std::vector<std::size_t> blankedAttributes;  // offsets of the first attribute blanked in a tag
};

ParsePlan PlanParse(std::string_view html, const ParseBudget& budget = {});

}  // namespace market
