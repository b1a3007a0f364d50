/*
 * Reads the main window's fields into FieldReading values. Each reader starts from Decoded, which
 * decodes references, collapses white space and turns an empty or default text into a reason. Each
 * then applies its own rules: an item number from digits or a marketplace item link, a picture
 * address moved to https (and to gallery size on the picture host), or a store link built from a
 * scheme, a path, a host or a bare name and kept only on the marketplace. A failure leaves value
 * empty and puts a plain-words reason in whyNot.
 */
#include "gallery/FieldReading.h"

#include "base/AsciiText.h"
#include "html/HtmlScan.h"
#include "marketplace/Addresses.h"

#include <algorithm>
#include <array>

namespace {

using namespace ascii;

// The texts the main window's fields show before the seller types anything.
constexpr std::array<std::string_view, 9> kDefaultTexts{
    "enter ebay item number", "enter ebay item link",   "enter ebay item title",
    "enter ebay item subtitle", "enter ebay item gallery picture url", "related item",
    "enter ebay store name",  "visit ebay store",       "enter ebay store link",
};

// These are the whyNot texts for the two cases Decoded turns away before any field's own rule
// runs.
constexpr const char* kEmpty = "it is empty";
constexpr const char* kDefault = "it still holds its default text";

// Item numbers are digits; more than this many are no item number.
constexpr std::size_t kMaxNumberDigits = 19;

// The marketplace's picture host, which serves every picture in several sizes.
constexpr std::string_view kPictureDomain = "ebayimg.com";

// The value is empty, so Usable() is false and `why` is the reason.
FieldReading Nothing(std::string why)
{
    return {std::string(), std::move(why)};
}

// Callers pass only non-empty values here, so the result is always Usable().
FieldReading Value(std::string value)
{
    return {std::move(value), std::string()};
}

// The field decoded and trimmed, or the reason it gives nothing at all.
FieldReading Decoded(std::string_view field)
{
    // Decoding first lets a referenced blank such as "&#32;" be trimmed like a typed one.
    std::string text = html::CollapseWhiteSpace(html::DecodeReferences(field, html::Context::AttributeValue));
    if (text.empty()) return Nothing(kEmpty);
    // The check runs on the decoded text, so a default text typed with references is still caught.
    if (IsDefaultFieldText(text)) return Nothing(kDefault);
    return Value(std::move(text));
}

// At most kMaxNumberDigits digits: a 20-digit string fails.
bool IsNumber(std::string_view text)
{
    return IsAsciiDigits(text) && text.size() <= kMaxNumberDigits;
}

// Digits with blanks between them ("2501 2345 6789"), as one number.
std::string DigitsWithoutBlanks(std::string_view text)
{
    // Blanks are dropped and any other non-digit gives "", so "2501 2345 6789" gives
    // "250123456789" while "2501-2345" gives "" and the caller tries a link instead.
    std::string digits;
    for (const char c : text) {
        if (IsAsciiDigit(c)) digits.push_back(c);
        else if (c != ' ') return {};
    }
    return digits;
}

bool StartsWithWebScheme(std::string_view text)
{
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

// Another scheme than http and https ("javascript:", "mailto:"); "host:8080/..." has none.
bool HasOtherScheme(std::string_view text)
{
    // If SchemeOf gives "host" for "host:8080/x", the character after the colon is '8', which is
    // read as a port, so the result is false. "mailto:a" has 'a' there and gives true, and a text
    // that ends at the colon also gives true.
    const std::string scheme = market::SchemeOf(text);
    if (scheme.empty() || StartsWithWebScheme(text)) return false;
    const std::size_t afterColon = scheme.size() + 1;
    return afterColon >= text.size() || !IsAsciiDigit(text[afterColon]);
}

// "https://" + the address without its scheme.
std::string OverHttps(std::string_view address)
{
    return "https://" + std::string(address.substr(address.find("://") + 3));
}

// An address typed without scheme whose first part names a host ("stores.ebay.co.uk/me").
bool BeginsWithHostName(std::string_view text)
{
    // Only the part before the first '/', '?' or '#' is searched for a dot: "stores.ebay.co.uk/me"
    // qualifies, but "me/shop.x" does not.
    const std::string_view first = text.substr(0, text.find_first_of("/?#"));
    return first.find('.') != std::string_view::npos;
}

// ".../s-l1600.jpg" asked for as ".../s-l500.jpg": the size is the digits after "s-l" in the last path part.
std::string InGallerySize(std::string address)
{
    const std::size_t pathEnd = address.find_first_of("?#");
    const std::size_t lastSlash = address.rfind('/', pathEnd);
    const std::size_t size = address.find("s-l", lastSlash);
    // The address is left as it is when there is no slash, or no "s-l" in the last path part
    // before the query.
    if (lastSlash == std::string::npos || size == std::string::npos || size >= pathEnd) return address;
    std::size_t digitsEnd = size + 3;
    while (digitsEnd < address.size() && IsAsciiDigit(address[digitsEnd])) ++digitsEnd;
    // At least one digit followed by '.' is needed, so "s-l.jpg" and "s-lx.jpg" stay unchanged.
    if (digitsEnd == size + 3 || digitsEnd >= address.size() || address[digitsEnd] != '.') return address;
    return address.replace(size + 3, digitsEnd - size - 3, "500");
}

// The item number in a marketplace item link: the path's number after "/itm/"
// (directly or after a title), else an "item" query value.
std::string NumberInItemLink(std::string_view link)
{
    const std::size_t queryStart = link.find('?');
    // The path ends at whichever of '?' or '#' comes first, or covers the whole link when neither
    // is present.
    const std::string_view path = link.substr(0, std::min(queryStart, link.find('#')));
    if (const std::size_t itm = path.find("/itm/"); itm != std::string_view::npos) {
        std::string_view rest = path.substr(itm + 5);
        while (rest.ends_with('/')) rest.remove_suffix(1);
        // When rest holds no '/', npos plus one wraps to 0 and the whole of rest is taken.
        const std::string_view last = rest.substr(rest.rfind('/') + 1);
        // For "/itm/Some-Title/123456789012" this counts one slash and gives "123456789012". A
        // deeper path such as "/itm/a/b/123" falls through to the query.
        const bool atMostTwoParts = std::count(rest.begin(), rest.end(), '/') <= 1;
        if (atMostTwoParts && IsNumber(last)) return std::string(last);
    }
    if (queryStart == std::string_view::npos) return {};
    std::string_view query = link.substr(queryStart + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        // The key must be exactly "item" in any case, so "xitem=5" is skipped and
        // "cmd=ViewItem&item=123" gives "123".
        if (StartsWithNoCase(pair, "item=") && IsNumber(pair.substr(5))) return std::string(pair.substr(5));
        // The last pair has no '&' after it and so covers all that is left, which ends the loop.
        if (pair.size() == query.size()) break;
        query.remove_prefix(pair.size() + 1);
    }
    return {};
}

}  // namespace

bool IsDefaultFieldText(std::string_view text)
{
    // "  Enter eBay Item Number " matches once it is trimmed and compared without regard to case.
    const std::string trimmed = html::CollapseWhiteSpace(text);
    return std::any_of(kDefaultTexts.begin(), kDefaultTexts.end(),
                       [&](std::string_view lower) { return EqualsNoCase(trimmed, lower); });
}

FieldReading ReadFieldText(std::string_view field)
{
    return Decoded(field);
}

FieldReading ReadItemNumber(std::string_view field)
{
    FieldReading text = Decoded(field);
    if (!text.Usable()) return text;
    // Digit readings are settled here: a run of 20 or more digits gives its reason and is never
    // tried as a link.
    if (const std::string digits = DigitsWithoutBlanks(text.value); !digits.empty())
        return IsNumber(digits) ? Value(digits) : Nothing("it is too long for an item number");
    const std::string link = StartsWithWebScheme(text.value) ? text.value : "https://" + text.value;
    // Text with a blank in it is not taken as a link, and only links on a marketplace host are
    // searched for a number.
    if (text.value.find(' ') == std::string::npos && market::IsMarketplaceHost(market::HostOf(link))) {
        if (std::string number = NumberInItemLink(link); !number.empty()) return Value(std::move(number));
    }
    return Nothing("no item number found in it");
}

FieldReading ReadPictureAddress(std::string_view field)
{
    FieldReading text = Decoded(field);
    if (!text.Usable()) return text;
    const std::string& address = text.value;
    // Any text that CompactAddress would change is refused.
    const bool oneAddress = market::CompactAddress(address) == address;
    if (!oneAddress || !StartsWithWebScheme(address) || market::HostOf(address).empty())
        return Nothing("it is not an absolute http or https address");
    const std::string secure = OverHttps(address);
    return Value(market::IsDomainOrSubdomain(market::HostOf(secure), kPictureDomain) ? InGallerySize(secure) : secure);
}

FieldReading ReadStoreLink(std::string_view field, std::string_view siteHost)
{
    FieldReading text = Decoded(field);
    if (!text.Usable()) return text;
    const std::string& typed = text.value;
    // Another scheme is refused before any other reading, so "mailto:x" gives nothing.
    if (market::CompactAddress(typed) != typed || HasOtherScheme(typed))
        return Nothing("it is not a web address");
    std::string address;
    if (StartsWithWebScheme(typed)) address = OverHttps(typed);
    else if (typed.starts_with('/') && !typed.starts_with("//")) address = "https://" + std::string(siteHost) + typed;
    else if (BeginsWithHostName(typed)) address = "https://" + typed;
    else if (typed.find_first_of("/?#:") == std::string::npos)
        address = "https://" + std::string(siteHost) + "/str/" + PercentEncoded(typed);
    else
        return Nothing("it is not a web address");
    const std::string host = market::HostOf(address);
    if (host.empty()) return Nothing("it is not a web address");
    if (!market::IsMarketplaceHost(host)) return Nothing("it points off the marketplace (" + host + ")");
    return Value(std::move(address));
}

std::string PercentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned byte keeps the shift and mask in the 0–15 range for bytes above 0x7F, so
        // each UTF-8 byte is encoded on its own.
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            // The high nibble comes first, so a space (0x20) gives "%20".
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}
