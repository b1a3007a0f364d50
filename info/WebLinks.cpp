/*
 * Holds the table of site paths the menus open, each with its menu items' names, and hands an
 * address to the desktop's default browser, with wx logging silenced during the call.
 */
#include "info/WebLinks.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace {

const WebLink kWebLinks[] = {
    {"/buyers-club/index.php", {"Visit1", "NorvexBuyersClub2"}},
    {"/auctions/zazozur.php", {"AdvertiseFree1", "WrenfieldZazozursFreeService1"}},
    {"/galmer/help.htm", {"ProgramHelp1", nullptr}},
    {kQuickStartPath, {"QuickStart1", nullptr}},
    {"/", {"NorvexWebsite1", nullptr}},
    {kCustomScriptPath, {"CustomScript1", nullptr}},
};

}  // namespace

std::span<const WebLink> WebLinks()
{
    return kWebLinks;
}

void OpenInBrowser(const std::string& address)
{
    wxLogNull quiet;  // a desktop without a browser shows nothing
    wxLaunchDefaultBrowser(wxString::FromUTF8(address));
}
