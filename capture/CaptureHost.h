#pragma once
// What the capture window reads from and writes to the window that runs it,
// so that the capture knows nothing else of that window.
#include "base/Hosts.h"

#include <string>

class CaptureHost {
public:
    // "getGalleryData" for a capture, "listZazozurs" for the seller's list.
    virtual std::string CaptureMode() const = 0;
    // The item page a capture loads.
    virtual std::string FeaturedLink() const = 0;
    // The seller ID as typed.
    virtual std::string SellerId() const = 0;
    virtual const Hosts& HostsInUse() const = 0;
    // Writes what the capture read into the title, subtitle and picture fields.
    virtual void WriteCapturedFields(const std::string& title, const std::string& subtitle,
                                     const std::string& picture) = 0;

protected:
    ~CaptureHost() = default;
};
