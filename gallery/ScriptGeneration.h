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
    std::string edtEbayStoreName;  // the seller ID (the marketplace gallery's "other items" link)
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

// The whole run without the capture: the template of `galleryStyle` filled
// from `fields`, where `edtFtrdItmNmbr` is replaced by `featuredNumber` and
// `edtOverdLink` by its item-view address. Style "6" is the marketplace
// gallery of the default site with no item stored, which never takes the snippet.
MemoLines GenerateScript(std::string_view galleryStyle, std::string_view featuredNumber,
                         ScriptFields fields, bool addMaxWindow, const Hosts& hosts);
