// The Doctor page's cards for an 80-check report (8 sections of 10): building the section cards
// with their rows and laying them out, as the page does when a new report arrives (target: 50 ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

#include "Tidewell/Window/Screens/Doctor/DoctorSectionCard.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_DoctorPage";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

std::vector<DoctorSection> eightyChecks() {
  const char* statuses[] = {"ok", "ok", "warn", "fail", "skipped"};
  std::vector<DoctorSection> sections;
  for (int s = 0; s < 8; ++s) {
    std::vector<DoctorProbe> probes;
    for (int p = 0; p < 10; ++p) {
      DoctorProbe probe{"section" + std::to_string(s) + ".probe" + std::to_string(p), "A check of something needed",
                        statuses[(s + p) % 5], "Detail text that explains what was found and how to fix it.", {}, {},
                        p * 3};
      if (probe.status == "fail") probe.fixCommand = "gcloud auth application-default login";
      probes.push_back(probe);
    }
    sections.push_back(makeDoctorSection("section" + std::to_string(s), "Section", probes));
  }
  return sections;
}

void BM_LayOutEightyChecks(benchmark::State& state) {
  offscreenBenchApplication();
  const auto sections = eightyChecks();
  for (auto _ : state) {
    QWidget page;
    auto* list = new QVBoxLayout(&page);
    std::map<std::string, bool> open;
    for (const auto& section : sections) list->addWidget(new DoctorSectionCard(section, open, {}, &page));
    page.resize(900, 600);
    page.adjustSize();
    benchmark::DoNotOptimize(page.sizeHint());
  }
}
BENCHMARK(BM_LayOutEightyChecks)->Unit(benchmark::kMillisecond);

}  // namespace
