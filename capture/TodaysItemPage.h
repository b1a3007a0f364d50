#pragma once
// Reading title, subtitle and gallery picture out of an item page as the
// marketplace lays it out today. The page is read as a browser reads HTML,
// token by token, and the reading stops once it has what it needs.
#include <string>
#include <string_view>

namespace cull {

// What a capture writes into the main window's three fields.
struct CapturedItem {
    std::string title;
    std::string subtitle;
    std::string picture;
};

// Whether the page shows today's layout: an element of the main title class,
// or an og:title property.
bool HasTodaysLayout(std::string_view pageText);

// Title, subtitle and picture address by today's rules. The texts come out
// with markup removed, white space collapsed, in the page's letter case and
// safe to place in HTML text and attribute values ("&", "<", ">" and the
// double quote as references). A page without a picture gives `fallbackPicture`.
CapturedItem CullTodaysPage(std::string_view pageText, std::string_view fallbackPicture);

// The title of the document (its first title element), references decoded and white space collapsed.
std::string DocumentTitle(std::string_view pageText);

}  // namespace cull
