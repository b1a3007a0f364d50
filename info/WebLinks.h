#pragma once
// The maker's pages that the menu and the link buttons open in the user's browser.
#include <array>
#include <span>
#include <string>

inline constexpr const char* kQuickStartPath = "/galmer/quikhelp.htm";
inline constexpr const char* kCustomScriptPath = "/galmer/customscript.htm";
inline constexpr const char* kSponsorPagePath = kCustomScriptPath;
inline constexpr const char* kDealerPagePath = "/dealer.htm";

// A page on the maker's site and the main-menu items that open it.
struct WebLink {
    const char* path;
    std::array<const char*, 2> menuItems;
};

std::span<const WebLink> WebLinks();

// Hands the address to the desktop's "open"; does not wait, reports nothing.
void OpenInBrowser(const std::string& address);
