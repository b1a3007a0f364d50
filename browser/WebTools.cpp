/*
 * Forwards each helper call: navigation passes the address through NavigationAddress to the pane,
 * saving goes to the pane, and replacement goes to ReplaceToken.
 */
#include "browser/WebTools.h"

#include "browser/Address.h"
#include "browser/CppWebBrowser.h"
#include "browser/TokenReplace.h"

const TWebTools WebTools;

unsigned TWebTools::NavigateTo(TCppWebBrowser* pane, std::string address) const
{
    return pane->Navigate(NavigationAddress(address));
}

void TWebTools::SaveDocumentToFile(TCppWebBrowser* pane, std::string fileName) const
{
    pane->SaveDocument(fileName);
}

std::string TWebTools::ReplaceAll(std::string_view text, std::string_view token, std::string_view value) const
{
    return ReplaceToken(text, token, value);
}
