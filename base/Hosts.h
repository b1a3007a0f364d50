#pragma once
// Every host name the program uses, and the maker's base address, live here.
// The session file may override them in its optional section "Hosts"
// (keys Item, Search, Images: host with optional port; Maker: base address
// with scheme). That section is read at start-up and never written.
#include <string>

class SessionFile;

struct Hosts {
    std::string item = "cgi.ebay.com";           // item pages
    std::string search = "search.ebay.com";      // the seller's list of auctions
    std::string images = "pics.ebaystatic.com";  // the fallback picture
    std::string maker = "http://www.norvex.com"; // the maker's web site, no trailing "/"
};

// The defaults, overridden by whatever the "Hosts" section of `file` sets.
Hosts LoadHosts(const SessionFile& file);

// The maker's domain name: `maker` without its scheme, port or path.
std::string MakerDomain(const Hosts& hosts);
