/*
 * Reads addresses from attribute values the way a browser's address parser would. Callers compact
 * a value with CompactAddress first; SchemeOf, AfterScheme and Authority then find the scheme, the
 * rest and the authority that HostOf, PathOf, NamesHost and the data: readers build on.
 * IsValidHostAddress alone takes the raw value, since a blank in the host decides its answer.
 * HostOf and PathOf results go to IsMarketplaceHost and AllowedLinkTo, which match them against
 * fixed tables; no state is kept between calls.
 */
#include "marketplace/Addresses.h"

#include "base/AsciiText.h"
#include <algorithm>
#include <array>

namespace market {

using namespace ascii;
namespace {

// The marketplace's country sites and its picture host. A host is the
// marketplace's when it is one of these or ends in "." and one of these.
constexpr std::array<std::string_view, 20> kMarketplaceDomains{
    "ebay.com",    "ebay.ca",     "ebay.co.uk",  "ebay.ie",     "ebay.de",
    "ebay.at",     "ebay.ch",     "ebay.fr",     "ebay.it",     "ebay.es",
    "ebay.nl",     "ebay.be",     "ebay.pl",     "ebay.com.au", "ebay.com.hk",
    "ebay.com.sg", "ebay.com.my", "ebay.ph",     "ebay.in",     "ebayimg.com",
};

// Schemes whose addresses carry an authority, which browsers parse leniently.
constexpr std::array<std::string_view, 5> kSchemesWithHost{"http", "https", "ftp", "ws", "wss"};

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// What follows the scheme and its colon, or the whole address when it has none.
std::string_view AfterScheme(std::string_view compact) {
    const std::string scheme = SchemeOf(compact);
    return scheme.empty() ? compact : compact.substr(scheme.size() + 1);
}

// A link off the marketplace that the links policy allows for one purpose:
// the domain or any of its subdomains, and for legal pages a path under `path`.
struct AllowedSite {
    std::string_view domain;
    LinkPurpose purpose;
    std::string_view path = "/";
    std::string_view what = {};
};

// AllowedLinkTo takes the first entry whose domain equals the host or a parent domain of it and
// whose path fits.
constexpr AllowedSite kAllowedSites[] = {
    // Videos of the item.
    {"youtube.com", LinkPurpose::ProductVideo},
    {"youtu.be", LinkPurpose::ProductVideo},
    {"youtube-nocookie.com", LinkPurpose::ProductVideo},
    {"vimeo.com", LinkPurpose::ProductVideo},
    {"dailymotion.com", LinkPurpose::ProductVideo},
    // The marketplace's approved freight carriers.
    {"ups.com", LinkPurpose::FreightCarrier},
    {"fedex.com", LinkPurpose::FreightCarrier},
    {"usps.com", LinkPurpose::FreightCarrier},
    {"dhl.com", LinkPurpose::FreightCarrier},
    {"dhl.de", LinkPurpose::FreightCarrier},
    {"royalmail.com", LinkPurpose::FreightCarrier},
    {"parcelforce.com", LinkPurpose::FreightCarrier},
    {"evri.com", LinkPurpose::FreightCarrier},
    {"dpd.com", LinkPurpose::FreightCarrier},
    {"dpd.co.uk", LinkPurpose::FreightCarrier},
    {"dpd.de", LinkPurpose::FreightCarrier},
    {"gls-group.com", LinkPurpose::FreightCarrier},
    {"hermes-europe.co.uk", LinkPurpose::FreightCarrier},
    {"myhermes.de", LinkPurpose::FreightCarrier},
    {"canadapost-postescanada.ca", LinkPurpose::FreightCarrier},
    {"auspost.com.au", LinkPurpose::FreightCarrier},
    {"laposte.fr", LinkPurpose::FreightCarrier},
    {"postnl.nl", LinkPurpose::FreightCarrier},
    {"poste.it", LinkPurpose::FreightCarrier},
    {"correos.es", LinkPurpose::FreightCarrier},
    // Pages the law obliges sellers to show.
    {"ec.europa.eu", LinkPurpose::LegalInformation, "/consumers/odr", "the EU online dispute resolution page"},
};

// Characters a host may not hold (the URL standard's forbidden domain code points).
bool IsForbiddenInHost(char c) {
    // Compared unsigned, so bytes from 0x80 up, as UTF-8 letters use, pass, while controls, the
    // space and 0x7F do not.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return true;
    return std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// The authority of an address that names a host. Browsers skip any run of
// slashes and backslashes before it.
std::string_view Authority(std::string_view compact) {
    // Example: "https:\/h.x:8/a?b" leaves "\/h.x:8/a?b" after the scheme and yields "h.x:8";
    // userinfo and port stay for callers to cut.
    std::string_view rest = AfterScheme(compact);
    while (!rest.empty() && IsSlash(rest.front())) rest.remove_prefix(1);
    return rest.substr(0, rest.find_first_of("/\\?#"));
}

// Accepts the standard and the URL-safe alphabet and skips every other character. Each character
// adds 6 bits and a byte comes out whenever 8 are held: four characters give three bytes, and
// fewer than 8 bits left at the end are dropped.
std::string Base64Decoded(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value;
        if (IsAsciiAlpha(c)) value = c <= 'Z' && c >= 'A' ? c - 'A' : c - 'a' + 26;
        else if (IsAsciiDigit(c)) value = c - '0' + 52;
        else if (c == '+' || c == '-') value = 62;
        else if (c == '/' || c == '_') value = 63;
        else continue;  // padding and blanks
        // Old bits are never cleared; the unsigned shift wraps, and only the 8 bits above the
        // `bits` unread ones are taken.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

// The byte before the suffix must be a dot: "i.x.com" is in "x.com", "ax.com" is not.
bool IsDomainOrSubdomain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Every byte from 0x00 to 0x20 and 0x7F goes, inside as well: " java\tscript:" becomes
// "javascript:".
std::string CompactAddress(std::string_view value) {
    std::string compact;
    compact.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) compact += c;
    }
    return compact;
}

// A letter, then letters, digits, "+", "-" or "." up to a ":". "Mailto:a" gives "mailto"; "a/b:c"
// and "page.htm" give empty and count as relative.
std::string SchemeOf(std::string_view compact) {
    if (compact.empty() || !IsAsciiAlpha(compact.front())) return {};
    for (std::size_t i = 1; i < compact.size(); ++i) {
        const char c = compact[i];
        if (c == ':') return AsciiLower(compact.substr(0, i));
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// Without a scheme, two leading slashes or backslashes name a host; with one, only the schemes in
// kSchemesWithHost do.
bool NamesHost(std::string_view compact) {
    const std::string scheme = SchemeOf(compact);
    if (scheme.empty()) return compact.size() >= 2 && IsSlash(compact[0]) && IsSlash(compact[1]);
    return std::find(kSchemesWithHost.begin(), kSchemesWithHost.end(), scheme) != kSchemesWithHost.end();
}

std::string HostOf(std::string_view compact) {
    if (!NamesHost(compact)) return {};
    std::string_view authority = Authority(compact);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        // An IPv6 literal keeps its brackets; the port follows the closing one.
        const std::size_t close = authority.find(']');
        authority = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    } else {
        authority = authority.substr(0, authority.find(':'));
    }
    std::string host = AsciiLower(PercentDecoded(authority));
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

bool IsMarketplaceHost(std::string_view host) {
    return std::any_of(kMarketplaceDomains.begin(), kMarketplaceDomains.end(),
                       [host](std::string_view domain) { return IsDomainOrSubdomain(host, domain); });
}

// Takes the raw value because a space inside the host makes a browser refuse the address, while
// CompactAddress would delete it.
bool IsValidHostAddress(std::string_view value) {
    // A browser trims blanks and controls around the address and drops tabs
    // and line breaks inside it; any other blank in the host spoils it.
    std::string address;
    for (const char c : value)
        if (c != '\t' && c != '\n' && c != '\r') address += c;
    const auto isOuter = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!address.empty() && isOuter(address.back())) address.pop_back();
    const std::size_t first = std::find_if_not(address.begin(), address.end(), isOuter) - address.begin();
    address.erase(0, first);
    // Addresses naming no host pass; only the host and port are judged.
    if (!NamesHost(address)) return true;
    std::string_view authority = Authority(address);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // An IPv6 literal needs its "]", something inside made only of hex digits, ":" and ".", and
    // after it nothing or ":" and a port.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view inside = authority.substr(1, close - 1);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        port = after.empty() ? after : after.substr(1);
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        const std::string decoded = PercentDecoded(host);
        if (decoded.empty() || std::any_of(decoded.begin(), decoded.end(), IsForbiddenInHost)) return false;
    }
    // At most five digits, so stoul cannot overflow, and at most 65535: "70000" is read and
    // refused; an empty port, as in "h.x:", passes.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return port.empty() || std::stoul(std::string(port)) <= 65535;
}

std::string PathOf(std::string_view compact) {
    std::string_view rest = AfterScheme(compact);
    while (!rest.empty() && IsSlash(rest.front())) rest.remove_prefix(1);
    const std::size_t start = rest.find_first_of("/\\?#");
    if (start == std::string_view::npos || rest[start] == '?' || rest[start] == '#') return "/";
    std::string path(rest.substr(start, rest.find_first_of("?#", start) - start));
    std::replace(path.begin(), path.end(), '\\', '/');
    return AsciiLower(PercentDecoded(path));
}

std::optional<AllowedLink> AllowedLinkTo(std::string_view host, std::string_view path) {
    for (const AllowedSite& site : kAllowedSites) {
        if (!IsDomainOrSubdomain(host, site.domain)) continue;
        // A restricted entry fits its own path or one under it: "/consumers/odr/x" fits,
        // "/consumers/odrx" does not.
        if (site.path != "/" && !(path == site.path || path.starts_with(std::string(site.path) + "/"))) continue;
        return AllowedLink{site.purpose, site.domain, site.what};
    }
    return std::nullopt;
}

std::optional<DataContent> DecodeDataAddress(std::string_view compact) {
    if (SchemeOf(compact) != "data") return std::nullopt;
    const std::string_view rest = AfterScheme(compact);
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string header = AsciiLower(PercentDecoded(rest.substr(0, comma)));
    DataContent content;
    content.styleSheet = header.starts_with("text/css");
    const std::string body = PercentDecoded(rest.substr(comma + 1));
    // Base64 only when ";base64" ends the header; the body is percent decoded before either
    // reading.
    const bool base64 = header.ends_with(";base64");
    content.bytes = base64 ? Base64Decoded(body) : body;
    return content;
}

// Only the first six characters after the colon are lowered and compared, without the percent
// decoding DecodeDataAddress applies.
bool IsPictureData(std::string_view compact) {
    if (SchemeOf(compact) != "data") return false;
    return AsciiLower(AfterScheme(compact).substr(0, 6)) == "image/";
}

}  // namespace market
