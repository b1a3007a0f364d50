#pragma once
// The texts of the capture window's status line.
#include <chrono>
#include <cstddef>
#include <string>

namespace cull {

// The status line while the marketplace's browser check is on screen.
inline constexpr const char* kBrowserCheckStatus =
    "Complete the check below; the capture goes on when the item page opens";

// "The item page could not be loaded: <reason>".
std::string LoadFailedStatus(const std::string& reason);

// Why a capture gave up on a page that did not come in time, in whole seconds.
std::string TimeLimitReason(std::chrono::milliseconds limit);

// "Item 2 of 5: 256781234568": `index` counts from 0.
std::string ProgressStatus(std::size_t index, std::size_t count, const std::string& number);

}  // namespace cull
