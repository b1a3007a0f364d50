#pragma once
// How the check reads an address taken from an attribute.
//
// The parser has already decoded character references in the value. What is
// left is read as a browser's address parser reads it, but stricter: ASCII
// blanks and control characters are dropped everywhere before the scheme is
// judged, so "java\tscript:" and " JAVASCRIPT:" are both taken for script.
#include <optional>
#include <string>
#include <string_view>

namespace market {

// `value` without ASCII blanks and control characters (0x00-0x20, 0x7F).
std::string CompactAddress(std::string_view value);

// The scheme of a compact address in lower case ("https", "javascript"), or
// empty when the address has none and so is relative to the page.
std::string SchemeOf(std::string_view compact);

// Whether the address names a host of its own: it has a scheme with an
// authority (http, https, ftp, ws, wss) or starts with two slashes, which a
// browser also accepts as backslashes.
bool NamesHost(std::string_view compact);

// The host a browser would contact for a compact address that names one:
// userinfo, port, path, query and fragment dropped, percent escapes decoded,
// lower case, one trailing dot dropped. Empty when it names none.
std::string HostOf(std::string_view compact);

// Whether `host` is `domain` or one of its subdomains ("i.ebayimg.com" of
// "ebayimg.com", never "notebayimg.com"). Both in lower case.
bool IsDomainOrSubdomain(std::string_view host, std::string_view domain);

// Whether `host` belongs to the marketplace: one of its country sites
// (ebay.com, ebay.co.uk, ebay.de, ...) or its picture host, or a subdomain.
bool IsMarketplaceHost(std::string_view host);

// Whether a data: address carries a picture (its media type is image/...).
bool IsPictureData(std::string_view compact);

// Whether an attribute's value (character references decoded, nothing else
// changed) that names a host is a URL a browser can load: a host without
// blanks or other characters a host may not hold, a numeric port.
bool IsValidHostAddress(std::string_view value);

// The path of a compact address that names a host ("/consumers/odr/"), "/"
// when it has none.
std::string PathOf(std::string_view compact);

// Links off the marketplace that its links policy allows for one purpose.
enum class LinkPurpose {
    ProductVideo,      // a video of the item on a common video site
    FreightCarrier,    // shipping or tracking with one of the marketplace's approved carriers
    LegalInformation,  // a page the law obliges the seller to show
};
struct AllowedLink {
    LinkPurpose purpose;
    std::string_view site;  // the domain as the table names it
    std::string_view what;  // for legal pages: which page it is
};

// The purpose a link to `host` and `path` is allowed for, when it is one of them.
std::optional<AllowedLink> AllowedLinkTo(std::string_view host, std::string_view path);

// The data of a data: address, percent escapes or base64 decoded, and
// whether its media type is a style sheet (text/css).
struct DataContent {
    bool styleSheet = false;
    std::string bytes;
};
std::optional<DataContent> DecodeDataAddress(std::string_view compact);

}  // namespace market
