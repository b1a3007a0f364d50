#include "gallery/ScriptGeneration.h"

#include "base/AsciiText.h"
#include "browser/TokenReplace.h"

#include <array>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}


// What a style writes where the fields hold addresses; every other field goes in as typed.
struct StyleAddresses {
    std::string picture;
    std::string subtitleBlock;  // filled in already, or empty without a subtitle
    std::string storeLink;
    std::array<std::string, 4> related;
};

template <class ItemAddress>
std::array<std::string, 4> RelatedAddresses(const ScriptFields& fields, ItemAddress itemAddress)
{
    return {itemAddress(fields.edtFtrdNmb1), itemAddress(fields.edtFtrdNmb2), itemAddress(fields.edtFtrdNmb3),
            itemAddress(fields.edtFtrdNmb4)};
}

// The replacements after the capture, in their fixed order: picture, title,
// subtitle block, store link, store link caption, the four related captions,
// the four related item addresses.
std::string ReplaceFieldTokens(std::string_view script, const ScriptFields& fields, const StyleAddresses& addresses)
{
    std::string s = ReplaceToken(script, "##GALIMAGE", addresses.picture);
    s = ReplaceToken(s, "##GALTITLE", fields.edtOverdTitle);
    s = ReplaceToken(s, "##GALSUBTITLE", addresses.subtitleBlock);
    s = ReplaceToken(s, "##STORELINK", addresses.storeLink);
    s = ReplaceToken(s, "#!STORELINKTEXT", fields.edtStrLinkTxt);
    for (const char* token : {"##RELTEXT1", "##RELTEXT2", "##RELTEXT3", "##RELTEXT4"})
        s = ReplaceToken(s, token, fields.edtFeat4Txt);
    const char* const relatedTokens[] = {"##REL1", "##REL2", "##REL3", "##REL4"};
    for (std::size_t i = 0; i < addresses.related.size(); ++i)
        s = ReplaceToken(s, relatedTokens[i], addresses.related[i]);
    return s;
}

}  // namespace

std::string BeginScript(const MemoLines& templateLines, std::string_view featuredLink)
{
    return ReplaceToken(JoinLines(templateLines), "##GALLINK", featuredLink);
}

std::string SubtitleText(std::string_view itemAddress, std::string_view subtitle)
{
    if (subtitle.empty()) return {};
    const std::string block = ReplaceToken(kSubtitleBlock, "##GALLINKZ", itemAddress);
    return ReplaceToken(block, "##GALSUBTITLEZ", subtitle);
}

std::string FillScript(std::string_view script, const ScriptFields& fields,
                       std::string_view itemHost)
{
    return ReplaceFieldTokens(script, fields,
                              {fields.edtPicURL, SubtitleText(fields.edtOverdLink, fields.edtOverdSbtle),
                               fields.edtEbayStoreLink, RelatedAddresses(fields, [&](const std::string& number) {
                                   return ItemViewAddress(itemHost, number);
                               })});
}

MemoLines FinishScript(std::string_view script, bool addMaxWindow)
{
    MemoLines lines = SplitLines(script);
    if (addMaxWindow) {
        MemoLines snippet = WindowMaxLines();
        lines.insert(lines.end(), std::make_move_iterator(snippet.begin()),
                     std::make_move_iterator(snippet.end()));
    }
    return lines;
}


std::string MarketplaceItemAddress(std::string_view marketplaceHost, std::string_view itemNumber)
{
    std::string address = "https://";
    address.append(marketplaceHost);
    address.append("/itm/");
    address.append(TrimBlanks(itemNumber));
    return address;
}

std::string SecureAddress(std::string_view address)
{
    const std::string_view trimmed = TrimBlanks(address);
    constexpr std::string_view kPlain = "http://";
    if (!ascii::StartsWithNoCase(trimmed, kPlain)) return std::string(address);
    return "https://" + std::string(trimmed.substr(kPlain.size()));
}

std::string FillMarketplaceScript(std::string_view script, const ScriptFields& fields,
                                  std::string_view marketplaceHost)
{
    auto itemAddress = [&](const std::string& number) { return MarketplaceItemAddress(marketplaceHost, number); };
    std::string subtitle;
    if (!fields.edtOverdSbtle.empty()) {
        subtitle = ReplaceToken(kMarketplaceSubtitleBlock, "##GALLINKZ", itemAddress(fields.edtFtrdItmNmbr));
        subtitle = ReplaceToken(subtitle, "##GALSUBTITLEZ", fields.edtOverdSbtle);
    }
    return ReplaceFieldTokens(script, fields,
                              {SecureAddress(fields.edtPicURL), subtitle, SecureAddress(fields.edtEbayStoreLink),
                               RelatedAddresses(fields, itemAddress)});
}

std::string GalleryLink(std::string_view galleryStyle, std::string_view featuredLink,
                        std::string_view featuredNumber, const Hosts& hosts)
{
    if (galleryStyle == kStyleMarketplace) return MarketplaceItemAddress(hosts.marketplace, featuredNumber);
    return std::string(featuredLink);
}

std::string FillStyleScript(std::string_view galleryStyle, std::string_view script,
                            const ScriptFields& fields, const Hosts& hosts)
{
    if (galleryStyle == kStyleMarketplace) return FillMarketplaceScript(script, fields, hosts.marketplace);
    return FillScript(script, fields, hosts.item);
}

bool StyleTakesWindowMax(std::string_view galleryStyle)
{
    return galleryStyle != kStyleMarketplace;
}

MemoLines GenerateScript(std::string_view galleryStyle, std::string_view featuredNumber,
                         ScriptFields fields, bool addMaxWindow, const Hosts& hosts)
{
    const MemoLines templateLines = TemplateLines(galleryStyle, hosts.maker);
    fields.edtFtrdItmNmbr = std::string(featuredNumber);
    fields.edtOverdLink = ItemViewAddress(hosts.item, featuredNumber);
    const std::string begun =
        BeginScript(templateLines, GalleryLink(galleryStyle, fields.edtOverdLink, featuredNumber, hosts));
    const std::string filled = FillStyleScript(galleryStyle, begun, fields, hosts);
    return FinishScript(filled, addMaxWindow && StyleTakesWindowMax(galleryStyle));
}
