// Cutting title, subtitle and picture address out of a large saved item page.
#include "capture/CullText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Markup rows with some accented text until the page reaches `bytes`.
void AppendFiller(std::string& page, std::size_t bytes)
{
    static const std::string row =
        "<tr><td class=\"c\"><a href=\"/x?id=1\">Détail de l'objet</a></td>"
        "<td align=\"right\"><img src=\"/s.gif\" alt=\"\"> &nbsp;Größe – prix</td></tr>\r\n";
    while (page.size() < bytes) page += row;
}

// About 2 MB: the title block near the middle, the picture block near the end.
const std::string& LargePage()
{
    static const std::string page = [] {
        constexpr std::size_t kSize = 2 * 1024 * 1024;
        std::string p = "<html><body><table>\r\n";
        AppendFiller(p, kSize / 2);
        p += "<h1 class=\"itemTitle\">Lampe en laiton, abat-jour &amp; câble</h1>"
             "<b>Très bon état</b></td>\r\n<td align=\"right\">Item number</td></tr>\r\n";
        AppendFiller(p, kSize - 4096);
        p += "<a href=\"#\">Email to a friend</a></td></tr>\r\n"
             "<tr><td><img title=\"\" src=\"http://127.0.0.1:8080/pics/lampe_1.jpg\" width=\"200\"></td></tr>\r\n";
        AppendFiller(p, kSize);
        return p + "</table></body></html>\r\n";
    }();
    return page;
}

void BM_CullLargePage(benchmark::State& state)
{
    const std::string& page = LargePage();
    const std::string fallback = cull::FallbackPictureAddress("images.test");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cull::CullTitleAndSubtitle(page));
        benchmark::DoNotOptimize(cull::ExtractPicURL(page, fallback));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
    state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_CullLargePage)->Unit(benchmark::kMillisecond);

}  // namespace
