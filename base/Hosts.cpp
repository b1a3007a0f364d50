#include "base/Hosts.h"

#include "gallery/SessionFile.h"

#include <string_view>

namespace {

constexpr const char* kSection = "Hosts";

// An empty or missing key keeps the built-in value.
void Override(const SessionFile& file, const char* key, std::string& value) {
    std::string configured = file.ReadString(kSection, key, "");
    if (!configured.empty()) value = std::move(configured);
}

// Page addresses are the base followed by a path that starts with "/".
void DropTrailingSlashes(std::string& base) {
    while (base.ends_with('/') && !base.ends_with("://")) base.pop_back();
}

}  // namespace

Hosts LoadHosts(const SessionFile& file) {
    Hosts hosts;
    Override(file, "Item", hosts.item);
    Override(file, "Search", hosts.search);
    Override(file, "Images", hosts.images);
    Override(file, "Maker", hosts.maker);
    DropTrailingSlashes(hosts.maker);
    return hosts;
}

std::string MakerDomain(const Hosts& hosts) {
    std::string_view address = hosts.maker;
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    if (const auto at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
    if (address.starts_with('[')) {  // an IPv6 literal keeps its brackets
        const auto close = address.find(']');
        return std::string(address.substr(0, close == std::string_view::npos ? address.size() : close + 1));
    }
    return std::string(address.substr(0, address.find(':')));
}
