#pragma once
// The marketplace's country sites a seller may sell on, and the fixed words of
// the marketplace gallery in each site's language. Buyers' links (items, the
// store typed as a name or path, the seller's other items) go to the site's
// host; the capture keeps its own address.
#include <span>
#include <string_view>

// The block's fixed words in one language.
struct GalleryWords {
    std::string_view buyNow;        // the featured item's button
    std::string_view otherItems;    // the link to the seller's other items
    std::string_view visitStore;    // the store link's caption when the seller typed none
    std::string_view viewItem;      // a related item's link without picture or caption
    std::string_view credit;        // the line at the foot of the block
};

struct MarketplaceSite {
    std::string_view code;  // as kept in ses2.ini: "US", "UK", "DE", ...
    std::string_view host;  // where buyers open items: "www.ebay.com", ...
    std::string_view name;  // the country, as the menu shows it
    const GalleryWords& words;
};

// Every site, the default (US) first.
std::span<const MarketplaceSite> MarketplaceSites();

// The site of `code` (any letter case, blanks around it ignored); the default
// site for an unknown or empty code.
const MarketplaceSite& SiteForCode(std::string_view code);

// Whether `code` names a site of the table.
bool IsSiteCode(std::string_view code);
