#pragma once
// The marketplace gallery (style "6"): a block without script, every address
// over https on the marketplace, inline styles only, laid out for a 360 px
// phone as well as a desktop. It is built from the fields, read as a seller
// means them, and from the item store (the related items' pictures and
// titles), so a rebuild fetches nothing.
#include "gallery/GalleryTemplates.h"
#include "gallery/ItemStore.h"
#include "gallery/MarketplaceSites.h"
#include "gallery/ScriptGeneration.h"

#include <string>
#include <vector>

struct MarketplaceGallery {
    MemoLines lines;
    // What the block left out and why, in plain words for the buyers' view:
    // fields skipped, items shown without their picture.
    std::vector<std::string> leftOut;
};

// The block from `fields` (the seller ID in `edtEbayStoreName`) for buyers of `site`.
// The featured item's title, subtitle and picture come from the fields, its
// stored capture standing in for a title or picture the fields lack.
MarketplaceGallery BuildMarketplaceGallery(const ScriptFields& fields, const MarketplaceSite& site,
                                           const ItemStore& store);

// The item numbers a capture run of the marketplace gallery takes, in order:
// the featured item first, then the related ones; fields that give no number
// are left out, and each number comes once.
std::vector<std::string> ItemsToCapture(const ScriptFields& fields);

// "https://<site host>/itm/<number>".
std::string SiteItemAddress(const MarketplaceSite& site, std::string_view number);
