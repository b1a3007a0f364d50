#include "capture/CaptureAddresses.h"

std::string SellerListAddress(const std::string& searchHost, const std::string& sellerId)
{
    return "http://" + searchHost + "/ws/search/SaleSearch?sasl=" + sellerId;
}
