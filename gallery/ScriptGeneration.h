#pragma once
// Filling a gallery template with the seller's fields.
//
// The main window runs it in three pieces, because the gallery data capture
// (which may change the title, subtitle and picture fields) runs between the
// first and the second:
//   BeginScript  -> capture -> FillScript -> FinishScript
// The featured link goes into the text before the capture, so it is always the
// one built from the item number; everything else is taken after it.
#include "base/Hosts.h"
#include "capture/CaptureAddresses.h"
#include "gallery/GalleryTemplates.h"

#include <string>
#include <string_view>

// The texts of the main window's fields that filling reads, under their control names.
struct ScriptFields {
    std::string edtFtrdItmNmbr;    // the featured item number (the marketplace gallery's links)
    std::string edtOverdLink;      // the featured item address (set from the item number)
    std::string edtOverdTitle;
    std::string edtOverdSbtle;
    std::string edtPicURL;
    std::string edtFtrdNmb1;
    std::string edtFtrdNmb2;
    std::string edtFtrdNmb3;
    std::string edtFtrdNmb4;
    std::string edtFeat4Txt;       // the one caption of all four related links
    std::string edtEbayStoreLink;
    std::string edtStrLinkTxt;
};

// The template lines joined into one text, with the featured link in place of "##GALLINK".
std::string BeginScript(const MemoLines& templateLines, std::string_view featuredLink);

// The subtitle block with the item address and subtitle filled in, or the empty
// text when the subtitle is empty.
std::string SubtitleText(std::string_view itemAddress, std::string_view subtitle);

// Replaces the remaining tokens by the fields, in this fixed order: picture,
// title, subtitle block, store link, store link caption, the four related
// captions, the four related item addresses. A token written into a field is
// therefore replaced too when its own step comes later.
std::string FillScript(std::string_view script, const ScriptFields& fields,
                       std::string_view itemHost);

// The filled text split back into lines, followed by the window-maximise
// snippet when `addMaxWindow` is set.
MemoLines FinishScript(std::string_view script, bool addMaxWindow);

// ---------------------------------------------------------------------------
// The marketplace gallery (style "6"): the same fields and token order, but
// every address in the form the marketplace accepts today.

// "https://" + host + "/itm/" + the item number with blanks trimmed off both ends.
std::string MarketplaceItemAddress(std::string_view marketplaceHost, std::string_view itemNumber);

// An address given as "http://..." (any letter case, blanks around it dropped)
// written as "https://..."; any other text comes back unchanged.
std::string SecureAddress(std::string_view address);

// Like FillScript, for the marketplace gallery: item links (the subtitle's
// and the four related ones) go to MarketplaceItemAddress, the picture and the
// store link are written over https.
std::string FillMarketplaceScript(std::string_view script, const ScriptFields& fields,
                                  std::string_view marketplaceHost);

// What a style puts in place of "##GALLINK": `featuredLink` (the address the
// capture loads) for the older styles, the marketplace item address for style "6".
std::string GalleryLink(std::string_view galleryStyle, std::string_view featuredLink,
                        std::string_view featuredNumber, const Hosts& hosts);

// FillScript or FillMarketplaceScript, as `galleryStyle` asks.
std::string FillStyleScript(std::string_view galleryStyle, std::string_view script,
                            const ScriptFields& fields, const Hosts& hosts);

// The window-maximise snippet is a script: the marketplace gallery never takes
// it, whatever the check box says.
bool StyleTakesWindowMax(std::string_view galleryStyle);

// The whole run without the capture: the template of `galleryStyle` filled
// from `fields`, where `edtFtrdItmNmbr` is replaced by `featuredNumber` and
// `edtOverdLink` by its item-view address.
MemoLines GenerateScript(std::string_view galleryStyle, std::string_view featuredNumber,
                         ScriptFields fields, bool addMaxWindow, const Hosts& hosts);
