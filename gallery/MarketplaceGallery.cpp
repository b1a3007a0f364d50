/*
 * Builds the marketplace gallery as HTML lines plus a list of what was left out, and lists the
 * item numbers a capture run fetches. BlockWriter reads each field through the FieldReading
 * helpers and takes related pictures and titles from the ItemStore through FactsOf. It appends
 * sections to one MarketplaceGallery in a fixed order: featured item, related items, store link,
 * other items, credit. Buyer-visible text goes through ShownText, and addresses and alt text go
 * through Attribute. Each skipped field or picture adds a leftOut line instead of markup, except a
 * missing seller ID.
 */
#include "gallery/MarketplaceGallery.h"

#include "gallery/FieldReading.h"
#include "html/HtmlScan.h"

#include <algorithm>
#include <array>

namespace {

using cull::ItemOutcomeKind;

// A run of more characters than this without a blank gets a place to break
// (a zero-width space), so that no word is wider than a phone.
constexpr std::size_t kLongestUnbrokenRun = 16;
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

constexpr std::string_view kBlockStyle =
    "max-width:600px;margin:12px auto;padding:8px;border:1px solid #999999;border-radius:4px;"
    "background-color:#ffffff;color:#222222;font-family:Arial,Helvetica,sans-serif;font-size:14px;"
    "line-height:1.4;text-align:center;box-sizing:border-box";
// The related items: two pairs side by side where both fit (from about 600 px),
// one pair under the other on a phone, so two or four pictures stand in a row.
constexpr std::string_view kGridStyle =
    "display:grid;grid-template-columns:repeat(auto-fit,minmax(250px,1fr));gap:8px;margin:0 0 12px 0";
constexpr std::string_view kPairStyle = "display:grid;grid-template-columns:1fr 1fr;gap:8px";
// Every link a finger taps is at least 44 px high.
constexpr std::string_view kTapBlock = "display:block;min-height:44px;padding:12px 8px;box-sizing:border-box";

bool StartsCharacter(char byte)
{
    // A byte starts a character unless its top two bits are 10, the UTF-8 continuation pattern, so
    // a multibyte character counts once.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::string WithBreaksInLongRuns(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (const char c : text) {
        if (c == ' ') run = 0;
        else if (StartsCharacter(c) && run++ == kLongestUnbrokenRun) {
            out.append(kZeroWidthSpace);
            run = 1;
        }
        out.push_back(c);
    }
    return out;
}

// Decoded text (a FieldReading's value) as buyers read it in the block.
std::string ShownText(std::string_view text)
{
    // Breaks are added before escaping, so the run counts decoded characters ("&" counts once) and
    // no break lands inside an entity.
    return html::EscapeForHtml(WithBreaksInLongRuns(text));
}

std::string Attribute(std::string_view text)
{
    // Addresses and alt text get no breaks, because a break inside an address would change it.
    return html::EscapeForHtml(text);
}

std::string Link(std::string_view href, std::string_view style, std::string_view content)
{
    // The style is inserted unescaped and the content as raw markup. Every caller here passes
    // constant styles, and content from ShownText or from these helpers.
    return "<a href=\"" + Attribute(href) + "\" target=\"_blank\" style=\"" + std::string(style) + "\">" +
           std::string(content) + "</a>";
}

std::string Picture(std::string_view src, std::string_view alt, int side, std::string_view style)
{
    const std::string size = std::to_string(side);
    // Width and height both take side, which gives a square box; object-fit:contain in the styles
    // keeps the picture's proportions inside it.
    return "<img src=\"" + Attribute(src) + "\" alt=\"" + Attribute(alt) + "\" width=\"" + size + "\" height=\"" +
           size + "\" style=\"" + std::string(style) + "\">";
}

std::string Division(std::string_view style, std::string_view content)
{
    return "<div style=\"" + std::string(style) + "\">" + std::string(content) + "</div>";
}

// Member pointers to the four related-number fields. Index i is reported as related item i+1, and
// ItemsToCapture walks them in the same order.
const std::array<std::string (ScriptFields::*), 4> kRelatedFields{
    &ScriptFields::edtFtrdNmb1, &ScriptFields::edtFtrdNmb2, &ScriptFields::edtFtrdNmb3, &ScriptFields::edtFtrdNmb4};

// What the store gives for an item: its title and picture when it was captured with them.
struct ItemFacts {
    std::string title;    // decoded
    std::string picture;  // a usable address
    std::string whyNoPicture;
};

// A title and picture are given only for an item stored as Captured; otherwise whyNoPicture holds
// the words for leftOut. A stored reason is appended in brackets only for other outcomes, giving
// for example "its page did not load (timeout)".
ItemFacts FactsOf(const ItemStore& store, const std::string& number)
{
    ItemFacts facts;
    const StoredItem* item = store.Find(number);
    if (!item) {
        facts.whyNoPicture = "it has not been captured yet (press Process)";
        return facts;
    }
    switch (item->outcome) {
    case ItemOutcomeKind::Captured: {
        facts.title = ReadFieldText(item->title).value;
        const FieldReading picture = ReadPictureAddress(item->picture);
        facts.picture = picture.value;
        if (!picture.Usable()) facts.whyNoPicture = "its page gave no usable picture address";
        break;
    }
    case ItemOutcomeKind::NothingFound:
        facts.whyNoPicture = "nothing was found in its page";
        break;
    case ItemOutcomeKind::LoadFailed:
    case ItemOutcomeKind::NotReached:
        facts.whyNoPicture = "its page did not load";
        break;
    }
    if (!item->reason.empty() && item->outcome != ItemOutcomeKind::Captured)
        facts.whyNoPicture += " (" + item->reason + ")";
    return facts;
}

// Holds references to the fields, site and store, so it must not outlive them. Build moves
// gallery_ out, so each writer builds only once.
class BlockWriter {
public:
    BlockWriter(const ScriptFields& fields, const MarketplaceSite& site, const ItemStore& store)
        : fields_(fields), site_(site), store_(store) {}

    MarketplaceGallery Build()
    {
        gallery_.lines.push_back("<!-- Zazozur Quillet marketplace gallery: paste at the end of your description -->");
        gallery_.lines.push_back("<div style=\"" + std::string(kBlockStyle) + "\">");
        FeaturedItem();
        RelatedItems();
        StoreLink();
        OtherItems();
        gallery_.lines.push_back(Division("font-size:11px;color:#666666", ShownText(site_.words.credit)));
        gallery_.lines.push_back("</div>");
        gallery_.lines.push_back("<!-- Zazozur Quillet marketplace gallery: end -->");
        return std::move(gallery_);
    }

private:
    void LeftOut(const std::string& what, const std::string& why) { gallery_.leftOut.push_back(what + ": " + why); }

    void FeaturedItem()
    {
        const FieldReading number = ReadItemNumber(fields_.edtFtrdItmNmbr);
        if (!number.Usable()) {
            LeftOut("Featured eBay Item left out", number.whyNot);
            return;
        }
        const std::string item = SiteItemAddress(site_, number.value);
        const ItemFacts stored = FactsOf(store_, number.value);
        const FieldReading titleField = ReadFieldText(fields_.edtOverdTitle);
        // A usable field wins over the stored capture: the stored title is used only when the
        // title field gives nothing, and the picture follows the same rule.
        const std::string title = titleField.Usable() ? titleField.value : stored.title;
        const FieldReading pictureField = ReadPictureAddress(fields_.edtPicURL);
        const std::string picture = pictureField.Usable() ? pictureField.value : stored.picture;

        if (!picture.empty()) {
            gallery_.lines.push_back(Division(
                "margin:0 0 8px 0",
                Link(item, "display:inline-block;max-width:100%",
                     Picture(picture, title, 300, "max-width:100%;object-fit:contain;border:0;vertical-align:middle"))));
        } else {
            // The reason given here comes from the picture field, even though the stored capture
            // was tried as well.
            LeftOut("Picture URL left out", pictureField.whyNot);
        }
        if (!title.empty()) {
            gallery_.lines.push_back(Division("margin:0 0 4px 0;font-size:16px;font-weight:bold",
                                              Link(item, std::string(kTapBlock) + ";color:#0000ff", ShownText(title))));
        } else {
            LeftOut("Title left out", titleField.whyNot);
        }
        if (const FieldReading subtitle = ReadFieldText(fields_.edtOverdSbtle); subtitle.Usable())
            gallery_.lines.push_back(Division("margin:0 0 8px 0;font-size:13px;color:#333333", ShownText(subtitle.value)));
        // The buy button is written whenever the item number is usable, even with neither picture
        // nor title.
        gallery_.lines.push_back(Division(
            "margin:0 0 12px 0",
            Link(item,
                 "display:inline-block;min-height:44px;line-height:44px;padding:0 18px;border-radius:4px;"
                 "background-color:#0000ff;color:#ffffff;font-weight:bold;text-decoration:none",
                 ShownText(site_.words.buyNow))));
    }

    void RelatedItems()
    {
        const FieldReading caption = ReadFieldText(fields_.edtFeat4Txt);
        std::vector<std::string> cells;
        // Unusable numbers are skipped, so the remaining cells close up: with fields 1, 3 and 4
        // filled there are three cells and no gap.
        for (std::size_t i = 0; i < kRelatedFields.size(); ++i) {
            const FieldReading number = ReadItemNumber(fields_.*kRelatedFields[i]);
            if (!number.Usable()) {
                LeftOut("Related item " + std::to_string(i + 1) + " left out", number.whyNot);
                continue;
            }
            cells.push_back(RelatedCell(number.value, caption));
        }
        // With no cell, neither the caption heading nor the grid is written.
        if (cells.empty()) return;
        if (caption.Usable())
            gallery_.lines.push_back(Division("margin:0 0 6px 0;font-size:15px;font-weight:bold", ShownText(caption.value)));
        gallery_.lines.push_back("<div style=\"" + std::string(kGridStyle) + "\">");
        // Cells go two to a pair. Three cells give one full pair and a second pair holding one
        // cell, which fills one of its two columns.
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            const std::string pair = cells[i] + (i + 1 < cells.size() ? cells[i + 1] : std::string());
            gallery_.lines.push_back(Division(kPairStyle, pair));
        }
        gallery_.lines.push_back("</div>");
    }

    std::string RelatedCell(const std::string& number, const FieldReading& caption)
    {
        const std::string item = SiteItemAddress(site_, number);
        const ItemFacts stored = FactsOf(store_, number);
        if (!stored.picture.empty()) {
            // The alt text prefers the stored title, then the shared caption, then the site's
            // view-item words.
            const std::string alt = !stored.title.empty() ? stored.title
                                    : caption.Usable()    ? caption.value
                                                          : std::string(site_.words.viewItem);
            return Link(item, "display:block;min-height:44px;text-decoration:none",
                        Picture(stored.picture, alt, 150,
                                "width:100%;max-width:150px;object-fit:contain;border:0;vertical-align:middle"));
        }
        // Without a stored picture, the cell becomes a tappable text link showing the caption or
        // the view-item words, and the reason goes to leftOut.
        LeftOut("Item " + number + " has no picture", stored.whyNoPicture);
        const std::string text = caption.Usable() ? caption.value : std::string(site_.words.viewItem);
        return Link(item, std::string(kTapBlock) + ";border-radius:4px;background-color:#ffff80;color:#0000ff",
                    ShownText(text));
    }

    void StoreLink()
    {
        const FieldReading store = ReadStoreLink(fields_.edtEbayStoreLink, site_.host);
        if (!store.Usable()) {
            LeftOut("Store link left out", store.whyNot);
            return;
        }
        const FieldReading caption = ReadFieldText(fields_.edtStrLinkTxt);
        // A typed caption wins; otherwise the site's visit-store words are shown, in that site's
        // language.
        const std::string text = caption.Usable() ? caption.value : std::string(site_.words.visitStore);
        gallery_.lines.push_back(Link(store.value,
                                      std::string(kTapBlock) +
                                          ";margin:0 0 8px 0;border-radius:4px;background-color:#ff8000;"
                                          "color:#ffffff;font-weight:bold;text-decoration:none",
                                      ShownText(text)));
    }

    void OtherItems()
    {
        const FieldReading seller = ReadFieldText(fields_.edtEbayStoreName);
        // An unusable seller ID drops this link with no leftOut entry, unlike the other sections.
        if (!seller.Usable()) return;
        // The seller ID sits inside the query string of a search on the site's host, so it is
        // percent-encoded.
        const std::string address =
            "https://" + std::string(site_.host) + "/sch/i.html?_ssn=" + PercentEncoded(seller.value);
        gallery_.lines.push_back(
            Link(address, std::string(kTapBlock) + ";margin:0 0 8px 0;color:#0000ff", ShownText(site_.words.otherItems)));
    }

    const ScriptFields& fields_;
    const MarketplaceSite& site_;
    const ItemStore& store_;
    MarketplaceGallery gallery_;
};

}  // namespace

std::string SiteItemAddress(const MarketplaceSite& site, std::string_view number)
{
    // The number is joined as given; every caller in this file passes a value from ReadItemNumber.
    return "https://" + std::string(site.host) + "/itm/" + std::string(number);
}

MarketplaceGallery BuildMarketplaceGallery(const ScriptFields& fields, const MarketplaceSite& site,
                                           const ItemStore& store)
{
    return BlockWriter(fields, site, store).Build();
}

std::vector<std::string> ItemsToCapture(const ScriptFields& fields)
{
    std::vector<std::string> numbers;
    // Each field goes through ReadItemNumber just as the block does, so the numbers captured are
    // the ones the block later finds in the store. A repeated number keeps its first place:
    // featured "111" with related "222", "111", "333" and an empty fourth gives 111, 222, 333.
    auto add = [&](const std::string& field) {
        const FieldReading number = ReadItemNumber(field);
        if (number.Usable() && std::find(numbers.begin(), numbers.end(), number.value) == numbers.end())
            numbers.push_back(number.value);
    };
    add(fields.edtFtrdItmNmbr);
    for (const auto field : kRelatedFields) add(fields.*field);
    return numbers;
}
