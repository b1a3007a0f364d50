// Cutting title, subtitle and picture address out of a large saved item page,
// by the old rules and by today's.
#include "capture/CaptureRules.h"
#include "capture/CullText.h"
#include "capture/TodaysItemPage.h"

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

// About 3 MB as today's item pages run: a head of properties and large
// scripts (full of "<" and quotes), the title block early in the body, then
// megabytes of markup and script. Without a subtitle nothing lets the
// reading stop early, so it reads the whole page.
std::string TodaysLargePage(bool withSubtitle)
{
    constexpr std::size_t kSize = 3 * 1024 * 1024;
    const std::string script =
        "<script>window.$c = {\"a\":[1,2,3],\"html\":\"<div class=\\\"x\\\">\",\"n\":\"a<b && c>d\"};"
        "for (var i = 0; i < 10; i++) { if (i<3) x += '</span>'; }</script>\n";
    const std::string row =
        "<div class=\"ux-layout-section__row\"><div class=\"ux-labels-values__labels\"><span "
        "class=\"ux-textspans\">Condition&nbsp;:</span></div><div class='ux-labels-values__values'>"
        "<span class=ux-textspans data-testid=\"x\">Occasion &ndash; tr&egrave;s bon &eacute;tat</span>"
        "<!-- slot --></div></div>\n";
    std::string page = "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                       "<title>Lampe &agrave; p&eacute;trole en laiton | eBay</title>\n"
                       "<meta property=\"og:title\" content=\"Lampe &agrave; p&eacute;trole en laiton | eBay\">\n"
                       "<meta property=\"og:image\" content=\"https://i.ebayimg.example/images/g/AbC/s-l500.jpg\">\n";
    while (page.size() < 200 * 1024) page += script;
    page += "<style>.x-item-title>h1{font:bold}</style></head><body>\n";
    for (int i = 0; i < 40; ++i) page += row;
    page += "<div class=\"x-item-title\"><h1 class=\"x-item-title__mainTitle\">"
            "<span class=\"ux-textspans ux-textspans--BOLD\">Lampe &agrave; p&eacute;trole en laiton</span></h1>";
    if (withSubtitle)
        page += "<div class=\"x-item-title__subTitle\"><span class=\"ux-textspans ux-textspans--SECONDARY\">"
                "M&egrave;che neuve</span></div>";
    page += "</div>\n";
    while (page.size() < kSize - 64 * 1024) {
        for (int i = 0; i < 20; ++i) page += row;
        page += script;
    }
    page += "<div class=\"ux-image-carousel-item active\"><img src=\"https://i.ebayimg.example/c.jpg\"></div>";
    while (page.size() < kSize) page += row;
    return page + "</body></html>\n";
}

void CullTodays(benchmark::State& state, const std::string& page)
{
    const std::string fallback = cull::FallbackPictureAddress("images.test");
    const cull::CapturedItem item = cull::CullTodaysPage(page, fallback);
    if (item.title != "Lampe à pétrole en laiton" || item.picture != "https://i.ebayimg.example/images/g/AbC/s-l500.jpg") {
        state.SkipWithError("today's rules did not read the page");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(cull::CullTodaysPage(page, fallback));
    state.SetLabel(std::to_string(page.size()) + " bytes");
}

void BM_TodaysRules3MB(benchmark::State& state)
{
    static const std::string page = TodaysLargePage(true);
    CullTodays(state, page);
}
BENCHMARK(BM_TodaysRules3MB)->Unit(benchmark::kMillisecond);

void BM_TodaysRules3MBReadToTheEnd(benchmark::State& state)
{
    static const std::string page = TodaysLargePage(false);
    CullTodays(state, page);
}
BENCHMARK(BM_TodaysRules3MBReadToTheEnd)->Unit(benchmark::kMillisecond);

// What the capture does with a saved page: choose the rules, then cut. The
// old title marker is searched through the whole page first.
void BM_ChooseAndCullToday3MB(benchmark::State& state)
{
    static const std::string page = TodaysLargePage(true);
    const std::string fallback = cull::FallbackPictureAddress("images.test");
    const std::string address = "https://www.ebay.example/itm/110022";
    for (auto _ : state) {
        const cull::PageRules rules = cull::RulesForPage(page, address);
        benchmark::DoNotOptimize(cull::CullItemPage(page, rules, fallback));
    }
    state.SetLabel(std::to_string(page.size()) + " bytes");
}
BENCHMARK(BM_ChooseAndCullToday3MB)->Unit(benchmark::kMillisecond);

}  // namespace
