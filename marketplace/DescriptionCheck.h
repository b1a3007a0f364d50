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
    Warning,  // the marketplace hides or blocks it (an http picture on its https pages), or it shows nothing
    Note,     // shown, but not as written (obsolete markup, fixed or sticky position), or allowed on a condition
};

struct Finding {
    int line = 0;    // counted from 1
    int column = 0;  // counted from 1, in characters, a tab counting as one
    Severity severity = Severity::Note;
    std::string message;  // plain words, one line
};

// "error", "warning" or "note".
const char* SeverityName(Severity severity);

// The findings for the description `bytes`, in the order of their place in
// the text. The bytes are read as a browser reads them: a byte order mark
// (UTF-8, UTF-16) decides their encoding, otherwise they are UTF-8 with each
// invalid sequence shown as U+FFFD; places count the characters so read.
std::vector<Finding> CheckDescription(std::string_view bytes);

}  // namespace market
