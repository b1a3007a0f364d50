#pragma once
#include <string>
#include <string_view>

// The marketplace's list of the seller's active auctions; the seller ID goes as typed.
std::string SellerListAddress(const std::string& searchHost, const std::string& sellerId);

// "http://" + itemHost + "/ws/eBayISAPI.dll?ViewItem&item=" + itemNumber; the
// number is taken as typed, without trimming or checking.
std::string ItemViewAddress(std::string_view itemHost, std::string_view itemNumber);
