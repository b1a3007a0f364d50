#pragma once
#include <string>

// The marketplace's list of the seller's active auctions; the seller ID goes as typed.
std::string SellerListAddress(const std::string& searchHost, const std::string& sellerId);
