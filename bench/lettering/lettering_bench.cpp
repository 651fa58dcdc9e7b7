// Lettering: loading the font at start-up, and laying out a long text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lettering/font.h"
#include "lettering/text.h"

namespace lt = kantholz::lettering;

namespace {

const lt::Font& sharedFont() {
  static const std::unique_ptr<lt::Font> f = lt::loadLetteringFont();
  return *f;
}

void BM_FontLoad(benchmark::State& state) {
  const auto path = lt::findFontFile();
  for (auto _ : state) {
    auto font = lt::Font::load(path);
    benchmark::DoNotOptimize(font.get());
  }
}
BENCHMARK(BM_FontLoad)->Unit(benchmark::kMillisecond);

// Twenty lines of mixed text at 6 mm; the font's outline cache is warm after
// the first round, as it is in the program after the first build.
void BM_TextOutline20Lines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += "Zeile " + std::to_string(i + 1) + ": Schrauben M4 × 20, Größe ÄÖÜ\n";
  }
  const lt::Font& font = sharedFont();
  lt::LayoutOptions options;
  options.align = lt::Align::Left;
  for (auto _ : state) {
    auto block = lt::textOutline(&font, text, 6, options);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_TextOutline20Lines)->Unit(benchmark::kMillisecond);

}  // namespace
