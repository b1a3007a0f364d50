// Script generation on the real templates, as Process runs it (without the capture).
#include "base/Hosts.h"
#include "gallery/ScriptGeneration.h"

#include <benchmark/benchmark.h>

namespace {

// Every benchmark starts from this one set of fields. It holds long uppercase titles, four
// featured item numbers and a store link.
ScriptFields TypicalFields()
{
    ScriptFields f;
    f.edtOverdTitle = "ANTIQUE BRASS OIL LAMP WITH ORIGINAL GLASS CHIMNEY";
    f.edtOverdSbtle = "RESTORED, WORKING WICK, SHIPS INSURED";
    f.edtPicURL = "http://pics.example.com/images/lamp-250123456789.jpg";
    f.edtFtrdNmb1 = "250123456001";
    f.edtFtrdNmb2 = "250123456002";
    f.edtFtrdNmb3 = "250123456003";
    f.edtFtrdNmb4 = "250123456004";
    f.edtFeat4Txt = "Related Item";
    f.edtEbayStoreLink = "http://stores.example.com/lamp-shop";
    f.edtStrLinkTxt = "Visit my store";
    return f;
}

void GenerateStyle(benchmark::State& state, const char* style)
{
    // The fields and hosts are built once, outside the timed loop, so each iteration times only
    // GenerateScript.
    const ScriptFields fields = TypicalFields();
    const Hosts hosts;
    for (auto _ : state) {
        MemoLines lines = GenerateScript(style, "250123456789", fields, true, hosts);
        // Keeping the result observable stops the compiler from dropping the call as unused.
        benchmark::DoNotOptimize(lines);
    }
}

// The two benchmarks differ only in the style string passed to GenerateScript.
void BM_GenerateScriptOneGallery(benchmark::State& state) { GenerateStyle(state, "5"); }
void BM_GenerateScriptFourGrab(benchmark::State& state) { GenerateStyle(state, "4"); }

// A title in a non-ASCII language sends every replacement down the character path.
void BM_GenerateScriptOneGalleryAccented(benchmark::State& state)
{
    ScriptFields fields = TypicalFields();
    // Only the title differs from TypicalFields, so the gap to BM_GenerateScriptOneGallery is the
    // cost of the non-ASCII text.
    fields.edtOverdTitle = "LAMPE ANCIENNE EN LAITON, VERRE D'ORIGINE \u00c9MAILL\u00c9";
    const Hosts hosts;
    for (auto _ : state) {
        MemoLines lines = GenerateScript("5", "250123456789", fields, true, hosts);
        benchmark::DoNotOptimize(lines);
    }
}

// Each registration adds the function to the library's list under its own name.
BENCHMARK(BM_GenerateScriptOneGallery);
BENCHMARK(BM_GenerateScriptFourGrab);
BENCHMARK(BM_GenerateScriptOneGalleryAccented);

}  // namespace
