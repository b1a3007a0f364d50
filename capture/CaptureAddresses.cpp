#include "capture/CaptureAddresses.h"

std::string SellerListAddress(const std::string& searchHost, const std::string& sellerId)
{
    return "http://" + searchHost + "/ws/search/SaleSearch?sasl=" + sellerId;
}

std::string ItemViewAddress(std::string_view itemHost, std::string_view itemNumber)
{
    std::string address = "http://";
    address.append(itemHost);
    address.append("/ws/eBayISAPI.dll?ViewItem&item=");
    address.append(itemNumber);
    return address;
}
