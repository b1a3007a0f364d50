// The marketplace gallery's rebuild from stored items (what Update, Style,
// Ctrl+M and a restart do: no fetch), and reading the item store. Goals: a
// rebuild under 5 ms, reading a store of 1,000 items under 10 ms.
#include "gallery/ItemStore.h"
#include "gallery/MarketplaceGallery.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kStoredItems = 1000;

std::string NumberOf(int i)
{
    return std::to_string(250123450000LL + i);
}

// A store of `count` captured items, as the item store writes it.
ItemStore StoreOf(int count)
{
    ItemStore store;
    for (int i = 0; i < count; ++i) {
        cull::ItemOutcome outcome;
        outcome.number = NumberOf(i);
        outcome.kind = cull::ItemOutcomeKind::Captured;
        outcome.item = {"Antique brass oil lamp &amp; chimney no. " + std::to_string(i), "",
                        "https://i.ebayimg.com/images/g/Ab" + std::to_string(i) + "/s-l1600.jpg"};
        store.Record(outcome, "2026-12-13T06:40:00Z");
    }
    return store;
}

std::string StoreFileOf(int count)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quillet-bench-items-" + std::to_string(::getpid()) + ".ini")).string();
    std::remove(path.c_str());
    StoreOf(count).Save(path);
    return path;
}

ScriptFields SellerFields()
{
    ScriptFields f;
    f.edtFtrdItmNmbr = "https://www.ebay.co.uk/itm/Antique-Brass-Lamp/" + NumberOf(500);
    f.edtOverdTitle = "Antique brass oil lamp with original glass chimney";
    f.edtOverdSbtle = "Restored, working wick, ships insured";
    f.edtPicURL = "Enter eBay Item Gallery Picture URL";  // after a restart: the store stands in
    f.edtFtrdNmb1 = NumberOf(1);
    f.edtFtrdNmb2 = "https://www.ebay.com/itm/" + NumberOf(2);
    f.edtFtrdNmb3 = NumberOf(3);
    f.edtFtrdNmb4 = NumberOf(4);
    f.edtFeat4Txt = "More lamps from my shop";
    f.edtEbayStoreLink = "stores.ebay.co.uk/lampshop";
    f.edtStrLinkTxt = "Visit my store";
    f.edtEbayStoreName = "lamp_seller";
    return f;
}

void BM_RebuildFromStoredItems(benchmark::State& state)
{
    const ItemStore store = StoreOf(kStoredItems);
    const ScriptFields fields = SellerFields();
    const MarketplaceSite& site = SiteForCode("UK");
    for (auto _ : state) {
        MarketplaceGallery gallery = BuildMarketplaceGallery(fields, site, store);
        benchmark::DoNotOptimize(gallery);
    }
}

void BM_ReadItemStoreOf1000(benchmark::State& state)
{
    const std::string path = StoreFileOf(kStoredItems);
    for (auto _ : state) {
        ItemStore store = ItemStore::Read(path);
        if (store.Size() != kStoredItems) state.SkipWithError("the store lost items");
        benchmark::DoNotOptimize(store);
    }
    std::remove(path.c_str());
}

BENCHMARK(BM_RebuildFromStoredItems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadItemStoreOf1000)->Unit(benchmark::kMicrosecond);

}  // namespace
