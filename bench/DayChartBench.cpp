// A day chart of 365 points: building its series (a range change) and drawing it, whole, into an
// image at a card's size, with and without the hovered day's marker and read-out. Target: each
// draw within 16 ms (one frame at 60 per second).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <vector>

#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"

namespace {

using namespace tw;

QApplication& offscreenChartApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_DayChart";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

std::vector<AdmobRevenuePoint> yearOfDays() {
  std::vector<AdmobRevenuePoint> points;
  for (int day = 0; day < 365; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02d-%02d", day / 31 % 12 + 1, day % 28 + 1);
    points.push_back({date, 40 + 25 * std::sin(day / 9.0) + day % 7, 1000, 2.0, false});
  }
  return points;
}

void BM_SetYearOfDays(benchmark::State& state) {
  offscreenChartApplication();
  const auto points = yearOfDays();
  EarningsChart chart({}, "USD", 1.75, 160, false);
  chart.resize(720, 160);
  for (auto _ : state) {
    chart.setSeries(points, "USD");
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SetYearOfDays)->Unit(benchmark::kMillisecond);

void BM_DrawYearOfDays(benchmark::State& state) {
  offscreenChartApplication();
  const bool hovered = state.range(0) != 0;
  EarningsChart chart(yearOfDays(), "USD", 1.75, 160, false);
  chart.resize(720, 160);
  chart.show();
  QApplication::processEvents();
  if (hovered) chart.setHovered(TWFormatters::dayLabel("2026-06-14"));
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    chart.render(&painter);
  }
}
BENCHMARK(BM_DrawYearOfDays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
