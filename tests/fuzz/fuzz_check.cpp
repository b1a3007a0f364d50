// Feeds arbitrary bytes, as a description, through the description check.
// Besides finding crashes it checks what must hold for every text.
#include "marketplace/DescriptionCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool holds)
{
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const auto findings = market::CheckDescription(html);
    int line = 1, column = 1;
    for (const market::Finding& finding : findings) {
        Require(finding.line >= 1 && finding.column >= 1);
        // Sorted by place in the text.
        Require(finding.line > line || (finding.line == line && finding.column >= column));
        line = finding.line;
        column = finding.column;
        Require(!finding.message.empty() && finding.message.find('\n') == std::string::npos &&
                finding.message.find('\r') == std::string::npos);
        // Nothing found in a text without markup or addresses.
        Require(html.find('<') != std::string_view::npos);
    }
    return 0;
}
