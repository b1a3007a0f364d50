// Feeds arbitrary bytes, as a saved page, through the page cutting: the old
// rules, today's rules, the choice between them and the HTML reading beneath.
// Besides finding crashes it checks what must hold for any page.
#include "capture/CaptureRules.h"
#include "capture/CullText.h"
#include "html/HtmlScan.h"
#include "capture/TodaysItemPage.h"

#include "base/Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool holds)
{
    if (!holds) std::abort();
}

std::size_t CharCount(std::string_view text) { return utf8::Decode(text).size(); }

// Safe in HTML text and attribute values: no markup character stands bare,
// and every "&" begins one of the four references written for them.
bool IsEscaped(std::string_view text)
{
    if (text.find_first_of("<>\"") != std::string_view::npos) return false;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
            !rest.starts_with("&quot;"))
            return false;
    }
    return true;
}

bool IsCollapsed(std::string_view text)
{
    return !text.starts_with(' ') && !text.ends_with(' ') && text.find("  ") == std::string_view::npos &&
           text.find_first_of("\t\r\n\f") == std::string_view::npos;
}

void CheckOldRules(const std::string& page, const std::string& fallback)
{
    const cull::CulledTitle culled = cull::CullTitleAndSubtitle(page);
    Require(CharCount(culled.title) <= 500 && CharCount(culled.subtitle) <= 400);
    Require(utf8::Upper(culled.title) == culled.title && utf8::Upper(culled.subtitle) == culled.subtitle);

    const std::string address = cull::ExtractPicURL(page, fallback);
    Require(address == fallback || (CharCount(address) <= 1000 && page.find(address) != std::string::npos));
    Require(address.find_first_of("<>\"") == std::string::npos);
}

void CheckTodaysRules(const std::string& page, const std::string& fallback)
{
    const cull::CapturedItem item = cull::CullTodaysPage(page, fallback);
    for (const std::string* text : {&item.title, &item.subtitle}) Require(IsEscaped(*text) && IsCollapsed(*text));
    std::string scheme = item.picture.substr(0, 4);
    for (char& c : scheme) c = static_cast<char>(c | 0x20);
    Require(item.picture == fallback || (IsEscaped(item.picture) && scheme == "http"));
    cull::DocumentTitle(page);
}

void CheckChoice(const std::string& page, std::string_view address, const std::string& fallback)
{
    const cull::PageRules rules = cull::RulesForPage(page, address);
    if (rules == cull::PageRules::BrowserCheck) return;
    Require(rules == cull::PageRules::TodaysLayout || rules == cull::PageRules::ClassicLayout);
    Require(rules != cull::PageRules::TodaysLayout || !cull::HoldsTitleMarker(page));
    cull::CullItemPage(page, rules, fallback);
}

// Every token lies within the page, in order, and the reading always ends.
void CheckScanner(std::string_view page)
{
    html::Scanner scanner(page);
    const char* last = page.data();
    std::size_t tokens = 0;
    for (const html::Token* t = &scanner.Next(); t->kind != html::TokenKind::End; t = &scanner.Next()) {
        const std::string_view piece = t->kind == html::TokenKind::Text ? t->text : t->name;
        Require(!piece.empty() && piece.data() >= last && piece.data() + piece.size() <= page.data() + page.size());
        last = piece.data() + piece.size();
        Require(++tokens <= page.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = cull::NormalizeLineBreaks(bytes);
    const std::string fallback = cull::FallbackPictureAddress("images.test");

    CheckOldRules(page, fallback);
    CheckTodaysRules(page, fallback);
    // The page's first line doubles as the address the pane shows.
    CheckChoice(page, bytes.substr(0, bytes.find('\n')), fallback);
    CheckScanner(page);
    return 0;
}
