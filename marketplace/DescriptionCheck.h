#pragma once
// Checking an auction description against what the marketplace accepts today.
//
// The text is read as a browser parses HTML (an HTML5 parser, not patterns),
// and every finding names the place in the text where the offending markup
// starts. The check knows nothing of our templates: any description goes.
#include <string>
#include <string_view>
#include <vector>

namespace market {

enum class Severity {
    Error,    // the marketplace refuses the listing
    Warning,  // the marketplace hides or blocks it (an http picture on its https pages)
    Note,     // shown, but not as written (obsolete markup, fixed or sticky position)
};

struct Finding {
    int line = 0;    // counted from 1
    int column = 0;  // counted from 1, in characters, a tab counting as one
    Severity severity = Severity::Note;
    std::string message;  // plain words, one line
};

// "error", "warning" or "note".
const char* SeverityName(Severity severity);

// The findings for `html` (UTF-8; invalid bytes are tolerated), in the order
// of their place in the text.
std::vector<Finding> CheckDescription(std::string_view html);

}  // namespace market
