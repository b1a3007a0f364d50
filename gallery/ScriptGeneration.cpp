#include "gallery/ScriptGeneration.h"

#include "browser/TokenReplace.h"

#include <array>
#include <utility>

std::string ItemViewAddress(std::string_view itemHost, std::string_view itemNumber)
{
    std::string address = "http://";
    address.append(itemHost);
    address.append("/ws/eBayISAPI.dll?ViewItem&item=");
    address.append(itemNumber);
    return address;
}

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
    std::string s = ReplaceToken(script, "##GALIMAGE", fields.edtPicURL);
    s = ReplaceToken(s, "##GALTITLE", fields.edtOverdTitle);
    s = ReplaceToken(s, "##GALSUBTITLE", SubtitleText(fields.edtOverdLink, fields.edtOverdSbtle));
    s = ReplaceToken(s, "##STORELINK", fields.edtEbayStoreLink);
    s = ReplaceToken(s, "#!STORELINKTEXT", fields.edtStrLinkTxt);
    for (const char* token : {"##RELTEXT1", "##RELTEXT2", "##RELTEXT3", "##RELTEXT4"})
        s = ReplaceToken(s, token, fields.edtFeat4Txt);
    const std::array<std::pair<const char*, const std::string*>, 4> related = {{
        {"##REL1", &fields.edtFtrdNmb1},
        {"##REL2", &fields.edtFtrdNmb2},
        {"##REL3", &fields.edtFtrdNmb3},
        {"##REL4", &fields.edtFtrdNmb4},
    }};
    for (const auto& [token, number] : related)
        s = ReplaceToken(s, token, ItemViewAddress(itemHost, *number));
    return s;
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
    const MemoLines templateLines = TemplateLines(galleryStyle, hosts.maker);
    fields.edtOverdLink = ItemViewAddress(hosts.item, featuredNumber);
    const std::string begun = BeginScript(templateLines, fields.edtOverdLink);
    return FinishScript(FillScript(begun, fields, hosts.item), addMaxWindow);
}
