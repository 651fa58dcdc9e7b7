// Plate builds: the default card (its three elements arranged), a
// 1,200-byte QR code on the default card, four lines of text on a 200 × 100
// plate, each raised, flush and engraved; a plate with a QR code of version
// 40 and one with 20 lines of text, raised and engraved. The layout is run
// once before timing, as the editor does before the first build. Run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and read
// the CPU medians.
#include <benchmark/benchmark.h>

#include <string>

#include "../build_fixture.h"
#include "lettering/qr.h"
#include "plate/plate.h"

namespace kantholz {
namespace {

using bench::context;

void buildPlate(benchmark::State& state, const ParamValues& changes, const ElementList& elements) {
  bench::timeBuild(state, plateTemplate(), changes, elements);
}

void BM_PlateDefault(benchmark::State& state, const char* relief) {
  const TemplateDef def = plateTemplate();
  const ElementList elements = def.elements->layout(context(), defaultValues(def), def.elements->defaults());
  buildPlate(state, {{"relief", std::string(relief)}}, elements);
}
BENCHMARK_CAPTURE(BM_PlateDefault, raised, "raised")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateDefault, flush, "flush")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateDefault, engraved, "engraved")->Unit(benchmark::kMillisecond);

// A 1,200-byte link fills a 44 mm code of 125 × 125 modules.
void BM_PlateQr1200Bytes(benchmark::State& state, const char* relief) {
  std::string text = "https://www.example.org/";
  while (text.size() < 1200) text.push_back(static_cast<char>('a' + text.size() % 26));
  PlateElement qr = newElement("qr");
  qr.set("qrText", text);
  qr.set("size", 44.0);
  buildPlate(state, {{"relief", std::string(relief)}}, {qr});
}
BENCHMARK_CAPTURE(BM_PlateQr1200Bytes, raised, "raised")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateQr1200Bytes, flush, "flush")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateQr1200Bytes, engraved, "engraved")->Unit(benchmark::kMillisecond);

void BM_PlateFourLines(benchmark::State& state, const char* relief) {
  PlateElement e = newElement("text");
  e.set("text", "Werkstatt Keller\nSchrauben & Muttern\nBitte nicht stören\nMontag bis Freitag");
  e.set("size", 10.0);
  buildPlate(state, {{"width", 200.0}, {"height", 100.0}, {"relief", std::string(relief)}}, {e});
}
BENCHMARK_CAPTURE(BM_PlateFourLines, raised, "raised")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateFourLines, flush, "flush")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateFourLines, engraved, "engraved")->Unit(benchmark::kMillisecond);

void BM_PlateQrVersion40(benchmark::State& state, const char* relief) {
  // 2331 bytes are the most a version 40 code holds at level M.
  std::string text = "https://www.example.org/";
  while (text.size() < 2331) text.push_back(static_cast<char>('a' + text.size() % 26));
  if (lettering::qrMatrix(text).version() != 40) {
    state.SkipWithError("the text does not make a version 40 code");
    return;
  }
  PlateElement qr = newElement("qr");
  qr.set("qrText", text);
  qr.set("size", 180.0);
  buildPlate(state, {{"width", 200.0}, {"height", 200.0}, {"relief", std::string(relief)}}, {qr});
}
BENCHMARK_CAPTURE(BM_PlateQrVersion40, raised, "raised")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateQrVersion40, flush, "flush")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateQrVersion40, engraved, "engraved")->Unit(benchmark::kMillisecond);

void BM_PlateTwentyLines(benchmark::State& state, const char* relief) {
  std::string text;
  for (int i = 1; i <= 20; ++i) {
    if (i > 1) text += "\n";
    text += "Zeile " + std::to_string(i) + ": Werkstatt, Keller & Garage";
  }
  PlateElement e = newElement("text");
  e.set("text", text);
  e.set("size", 4.0);
  buildPlate(state, {{"width", 150.0}, {"height", 160.0}, {"relief", std::string(relief)}}, {e});
}
BENCHMARK_CAPTURE(BM_PlateTwentyLines, raised, "raised")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateTwentyLines, flush, "flush")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlateTwentyLines, engraved, "engraved")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kantholz
