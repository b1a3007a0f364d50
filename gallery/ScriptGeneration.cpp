/*
 * Fills a gallery template's tokens with the seller's fields by plain token replacement.
 * BeginScript joins the template and puts in the featured link. FillScript builds the
 * StyleAddresses (picture, subtitle block, store link, four related addresses) and passes them
 * with the fields to ReplaceFieldTokens. FinishScript then splits the text back into lines.
 * GenerateScript runs these in order for one item, or gives style "6" to the marketplace gallery
 * instead.
 */
#include "gallery/ScriptGeneration.h"

#include "browser/TokenReplace.h"
#include "gallery/MarketplaceGallery.h"

#include <array>

namespace {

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
    // The four addresses come out in field order 1 to 4, matching "##REL1" to "##REL4" in
    // ReplaceFieldTokens.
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
    // "##STORELINK" is not contained in "#!STORELINKTEXT", so the step before this one leaves the
    // caption token whole.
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
    // The block's own tokens are filled here, before the block enters the script, so none of the
    // script's replacement steps see them.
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


MemoLines GenerateScript(std::string_view galleryStyle, std::string_view featuredNumber,
                         ScriptFields fields, bool addMaxWindow, const Hosts& hosts)
{
    // fields is a copy, so setting the number and link here leaves the caller's fields unchanged.
    fields.edtFtrdItmNmbr = std::string(featuredNumber);
    // An empty code resolves to the default site. With an empty store, every related item falls
    // back to a text link.
    if (galleryStyle == kStyleMarketplace) return BuildMarketplaceGallery(fields, SiteForCode(""), ItemStore()).lines;
    const MemoLines templateLines = TemplateLines(galleryStyle, hosts.maker);
    fields.edtOverdLink = ItemViewAddress(hosts.item, featuredNumber);
    const std::string begun = BeginScript(templateLines, fields.edtOverdLink);
    return FinishScript(FillScript(begun, fields, hosts.item), addMaxWindow);
}
