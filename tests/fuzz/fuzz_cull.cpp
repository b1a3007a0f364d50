// Feeds arbitrary bytes, as a saved page, through the page cutting. Besides
// finding crashes it checks what must hold for any page.
#include "capture/CullText.h"

#include "app/Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool holds)
{
    if (!holds) std::abort();
}

std::size_t CharCount(std::string_view text) { return utf8::Decode(text).size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = cull::NormalizeLineBreaks(bytes);

    const cull::CulledTitle culled = cull::CullTitleAndSubtitle(page);
    Require(CharCount(culled.title) <= 500 && CharCount(culled.subtitle) <= 400);
    Require(utf8::Upper(culled.title) == culled.title && utf8::Upper(culled.subtitle) == culled.subtitle);

    const std::string fallback = cull::FallbackPictureAddress("images.test");
    const std::string address = cull::ExtractPicURL(page, fallback);
    Require(address == fallback || (CharCount(address) <= 1000 && page.find(address) != std::string::npos));
    return 0;
}
