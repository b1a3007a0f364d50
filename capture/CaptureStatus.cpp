/*
 * Builds the capture window's status and reason texts by joining fixed phrases with numbers and
 * the given reason.
 */
#include "capture/CaptureStatus.h"

namespace cull {

std::string LoadFailedStatus(const std::string& reason)
{
    return "The item page could not be loaded: " + reason;
}

std::string TimeLimitReason(std::chrono::milliseconds limit)
{
    // Rounds up, so 1500 ms gives "2 seconds" and 1000 ms gives "1 second".
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return "it did not load within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string ProgressStatus(std::size_t index, std::size_t count, const std::string& number)
{
    return "Item " + std::to_string(index + 1) + " of " + std::to_string(count) + ": " + number;
}

}  // namespace cull
