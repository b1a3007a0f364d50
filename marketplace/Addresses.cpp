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

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// What follows the scheme and its colon, or the whole address when it has none.
std::string_view AfterScheme(std::string_view compact) {
    const std::string scheme = SchemeOf(compact);
    return scheme.empty() ? compact : compact.substr(scheme.size() + 1);
}

}  // namespace

std::string CompactAddress(std::string_view value) {
    std::string compact;
    compact.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) compact += c;
    }
    return compact;
}

std::string SchemeOf(std::string_view compact) {
    if (compact.empty() || !IsAsciiAlpha(compact.front())) return {};
    for (std::size_t i = 1; i < compact.size(); ++i) {
        const char c = compact[i];
        if (c == ':') return AsciiLower(compact.substr(0, i));
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

bool NamesHost(std::string_view compact) {
    const std::string scheme = SchemeOf(compact);
    if (scheme.empty()) return compact.size() >= 2 && IsSlash(compact[0]) && IsSlash(compact[1]);
    return std::find(kSchemesWithHost.begin(), kSchemesWithHost.end(), scheme) != kSchemesWithHost.end();
}

std::string HostOf(std::string_view compact) {
    if (!NamesHost(compact)) return {};
    std::string_view rest = AfterScheme(compact);
    // Browsers skip any run of slashes and backslashes before the authority.
    while (!rest.empty() && IsSlash(rest.front())) rest.remove_prefix(1);
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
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
    return std::any_of(kMarketplaceDomains.begin(), kMarketplaceDomains.end(), [host](std::string_view domain) {
        if (host == domain) return true;
        return host.size() > domain.size() && host.ends_with(domain) &&
               host[host.size() - domain.size() - 1] == '.';
    });
}

bool IsPictureData(std::string_view compact) {
    if (SchemeOf(compact) != "data") return false;
    return AsciiLower(AfterScheme(compact).substr(0, 6)) == "image/";
}

}  // namespace market
