/*
 * Holds a fixed table of country sites. Each site pairs a code, the host used for buyers' links, a
 * menu name and a shared set of gallery words. FindSite is the one lookup: it trims and lowers the
 * code and compares it in any case, so " uk " finds the United Kingdom site. SiteForCode falls
 * back to the table's first entry, and IsSiteCode reports whether the lookup matched.
 */
#include "gallery/MarketplaceSites.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The initialisers are positional and follow GalleryWords' field order: buy-now button, other
// items, visit store, view item, credit.
constexpr GalleryWords kEnglish{"Bid Now / Buy Now", "See my other items", "Visit my store", "View item",
                                "Mini gallery made with Zazozur Quillet"};
constexpr GalleryWords kGerman{"Jetzt bieten / Sofort-Kaufen", "Meine anderen Artikel", "Zu meinem Shop",
                               "Artikel ansehen", "Minigalerie erstellt mit Zazozur Quillet"};
constexpr GalleryWords kFrench{"Enchérir / Achat immédiat", "Voir mes autres objets", "Visiter ma boutique",
                               "Voir l'objet", "Mini-galerie créée avec Zazozur Quillet"};
constexpr GalleryWords kItalian{"Fai un'offerta / Compralo Subito", "Vedi i miei altri oggetti",
                                "Visita il mio negozio", "Vedi l'oggetto", "Minigalleria creata con Zazozur Quillet"};
constexpr GalleryWords kSpanish{"Pujar / Cómpralo ya", "Ver mis otros artículos", "Visita mi tienda",
                                "Ver artículo", "Minigalería creada con Zazozur Quillet"};

// The US entry must stay first, because SiteForCode returns kSites.front() for an unknown code.
// Sites hold their word sets by reference, so each set must outlive the table, as these namespace
// constants do.
const std::array<MarketplaceSite, 11> kSites{{
    {"US", "www.ebay.com", "United States", kEnglish},
    {"UK", "www.ebay.co.uk", "United Kingdom", kEnglish},
    {"DE", "www.ebay.de", "Germany", kGerman},
    {"AU", "www.ebay.com.au", "Australia", kEnglish},
    {"CA", "www.ebay.ca", "Canada", kEnglish},
    {"FR", "www.ebay.fr", "France", kFrench},
    {"IT", "www.ebay.it", "Italy", kItalian},
    {"ES", "www.ebay.es", "Spain", kSpanish},
    {"IE", "www.ebay.ie", "Ireland", kEnglish},
    {"AT", "www.ebay.at", "Austria", kGerman},
    {"CH", "www.ebay.ch", "Switzerland", kGerman},
}};

const MarketplaceSite* FindSite(std::string_view code)
{
    const std::string lower = ascii::AsciiLower(ascii::TrimHtmlBlanks(code));
    const auto found = std::find_if(kSites.begin(), kSites.end(),
                                    [&](const MarketplaceSite& site) { return ascii::EqualsNoCase(site.code, lower); });
    return found == kSites.end() ? nullptr : &*found;
}

}  // namespace

std::span<const MarketplaceSite> MarketplaceSites()
{
    return kSites;
}

const MarketplaceSite& SiteForCode(std::string_view code)
{
    const MarketplaceSite* site = FindSite(code);
    return site ? *site : kSites.front();
}

bool IsSiteCode(std::string_view code)
{
    return FindSite(code) != nullptr;
}
