// Checking a large auction description against what the marketplace accepts.
#include "marketplace/DescriptionCheck.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>
#include <string>

namespace {

// One section of a seller's description as listing tools write them: a
// heading, prose, a picture row, a size table, a list and a few links, with
// inline styles and a little markup the check reports.
const char kSection[] = R"(<div style="font-family:Arial,Helvetica,sans-serif;max-width:960px;margin:0 auto;color:#333">
  <h2 style="color:#1a4d80;border-bottom:2px solid #ccc;padding:4px 0">Antique Brass Oil Lamp &ndash; Restored</h2>
  <p style="font-size:14px;line-height:1.5">This lamp was made around 1890 in Birmingham. It has been cleaned, rewired
  for a modern wick and tested. The glass chimney is original and free of chips; the shade shows light wear
  that is normal for its age. Please look at every picture: they are part of the description.</p>
  <table style="width:100%;border-collapse:collapse" cellpadding="4">
    <tr><td><img src="https://i.ebayimg.com/images/g/abcAAOSw/s-l1600.jpg" alt="Front" style="max-width:100%"></td>
        <td><img src="https://i.ebayimg.com/images/g/defAAOSw/s-l1600.jpg" alt="Side" style="max-width:100%"></td>
        <td><img src="http://pics.example.com/lamp-back.jpg" alt="Back" style="max-width:100%"></td></tr>
  </table>
  <table border="1" style="border-collapse:collapse;font-size:13px">
    <tr><th>Height</th><th>Base</th><th>Weight</th><th>Fuel</th></tr>
    <tr><td>48&nbsp;cm</td><td>14&nbsp;cm</td><td>1.9&nbsp;kg</td><td>Paraffin</td></tr>
    <tr><td>19&nbsp;in</td><td>5.5&nbsp;in</td><td>4.2&nbsp;lb</td><td>Kerosene</td></tr>
  </table>
  <ul style="padding-left:18px">
    <li>Shipping: <b>insured</b>, packed in double boxes</li>
    <li>Payment within 3 days of the end of the auction</li>
    <li>Questions? Use <a href="https://www.ebay.com/cnt/intermediatedFAQ?requested=lampshop" target="_blank">Ask a question</a></li>
  </ul>
  <p><a href="https://www.ebay.com/str/lampshop" target="_blank">Visit my store</a> |
     <a href="https://www.ebay.com/itm/250123456789" target="_blank">Matching shade</a> |
     <a href="http://www.lampshop.example/" target="_blank">My own site</a></p>
  <div style="position:sticky;top:0;background:#ffc"><font size="2">Combined shipping on all lamps</font></div>
</div>
)";

// About 64 KB of sections.
const std::string& LargeDescription()
{
    // Built once on the first call and kept in a function-local static, so each timed iteration
    // only checks the text and never rebuilds it.
    static const std::string description = [] {
        // The loop below adds a section only while one more would stay under 65,536 bytes. Since
        // sizeof counts the terminating null, the text ends below kSize and, with the closing tag,
        // stays under kSize plus 10 bytes.
        constexpr std::size_t kSize = 64 * 1024;
        // Every section sits inside one outer element that is opened here and closed on the
        // return.
        std::string d = "<center>\n";
        while (d.size() + sizeof kSection < kSize) d += kSection;
        return d + "</center>\n";
    }();
    return description;
}

// Times the description check alone: the text is fetched before the loop, and only the call inside
// the loop is measured.
void BM_CheckLargeDescription(benchmark::State& state)
{
    const std::string& description = LargeDescription();
    // Only the last iteration's count survives, and it is used for the label alone.
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto found = market::CheckDescription(description);
        findings = found.size();
        // Passing the result's data to DoNotOptimize keeps the compiler from dropping the call
        // whose result is otherwise unused.
        benchmark::DoNotOptimize(found.data());
    }
    // Iterations times input size lets the report show bytes per second. Both values are cast
    // because SetBytesProcessed takes a signed 64-bit count.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(description.size()));
    state.SetLabel(std::to_string(description.size()) + " bytes, " + std::to_string(findings) + " findings");
}
BENCHMARK(BM_CheckLargeDescription)->Unit(benchmark::kMillisecond);

// Inputs of the marketplace's size (500,000 characters) built to make the
// parser or the style scan work hard. Run one at a time
// (--benchmark_filter=Hostile/<name>) to read a peak memory of its own.
std::string Filled(const std::string& head, const std::string& piece, const std::string& tail,
                   std::size_t size = 500'000)
{
    // Repeats `piece` while head, pieces and tail still fit in `size`, so the total never exceeds
    // it unless head and tail alone do. For example, "<p" plus " a" pieces plus ">x</p>" gives
    // exactly 500,000 bytes: the last piece goes in at 499,992 bytes, and the tail then brings
    // 499,994 up to 500,000.
    std::string text = head;
    while (text.size() + piece.size() + tail.size() <= size) text += piece;
    return text + tail;
}

// `make` is called only inside BM_Hostile, so an input is built only when its benchmark actually
// runs. A filtered run therefore never allocates the other inputs.
struct HostileInput {
    const char* name;
    std::function<std::string()> make;
};

const HostileInput kHostileInputs[] = {
    {"many_attributes", [] { return Filled("<p", " a", ">x</p>"); }},
    {"distinct_formatting_left_open", [] {
         std::string text;
         // Stops once the tags reach at least 250,000 bytes, and paragraphs fill the rest up to
         // 500,000. Each tag has its own id, so no two are the same.
         for (int i = 0; text.size() < 250'000; ++i) text += "<b id=" + std::to_string(i) + ">";
         return Filled(text, "<p>x</p>", "");
     }},
    {"formatting_copied_into_paragraphs", [] {
         std::string text = "<div>";
         // Each of the 500 tags has a different id and the same two extra attributes. The div is
         // closed before the paragraphs begin.
         for (int i = 0; i < 500; ++i) text += "<b id=" + std::to_string(i) + " class=c title=t>";
         return Filled(text + "</div>", "<p>x</p>", "");
     }},
    {"run_of_less_than_signs", [] { return Filled("", "<a", ">"); }},
    {"unclosed_url_in_style", [] { return Filled("<style>", "p{background:url(a(", "</style>"); }},
    {"unbalanced_brackets_in_style", [] { return Filled("<style>", "[", "", 250'000) + std::string(250'000, ')'); }},
    {"comment_opened_in_attribute", [] { return Filled("<a title=\"<!--\">", "<span>", "-->"); }},
    {"ignored_end_tags", [] { return Filled("", "<span><div></span>", ""); }},
    {"unclosed_font_table", [] { return Filled("<table>", "<tr><td><font size=2>x</td></tr>", "</table>"); }},
    {"open_elements", [] { return Filled("", "<div>", ""); }},
    {"bare_elements", [] { return Filled("", "<a>", ""); }},
    {"hostile_16_mb", [] {
         // 16u << 20 is 16,777,216 bytes of the same nested line. This stretches the memory figure
         // far beyond the 500,000-byte inputs.
         return Filled("", "<p><b id=1><i id=2><u id=3><font id=4><a title=\"<!--<div><span>\">x</p>\n", "",
                       16u << 20);
     }},
};

// ru_maxrss is the peak for the whole process so far, including earlier benchmarks, which is why
// each input is best run alone. On Linux it is in kilobytes, and integer division truncates, so
// 15,999 KB reports 15.
long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_Hostile(benchmark::State& state, const HostileInput* input)
{
    // Built outside the timed loop, but its memory still counts toward the peak read below.
    const std::string description = input->make();
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto found = market::CheckDescription(description);
        findings = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["peak_MB"] = static_cast<double>(PeakMegabytes());
    state.SetLabel(std::to_string(description.size()) + " bytes, " + std::to_string(findings) + " findings");
}

// Runs during static initialization, before the benchmark library parses its flags, and registers
// one "Hostile/<name>" benchmark per entry. Each pointer refers into the static array, so it stays
// valid for every run.
const bool kHostileRegistered = [] {
    for (const HostileInput& input : kHostileInputs)
        benchmark::RegisterBenchmark((std::string("Hostile/") + input.name).c_str(), BM_Hostile, &input)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
