// Reading a Play Console installs report of about 10 MB of UTF-16: decoding, CSV and rows.
#include <benchmark/benchmark.h>

#include <string>

#include "TWDomain/Analytics/PlayInsightsAggregate.hpp"

namespace {

std::string utf16LittleEndian(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + ascii.size() * 2);
  for (char character : ascii) {
    bytes += character;
    bytes += '\0';
  }
  return bytes;
}

std::string installsReport(std::size_t targetBytes) {
  std::string text =
      "Date,Package Name,Daily Device Installs,Daily Device Uninstalls,Daily Device Upgrades,Total User Installs,"
      "Daily User Installs,Daily User Uninstalls,Active Device Installs,Install events,Update events,Uninstall events\n";
  for (std::size_t line = 0; text.size() * 2 < targetBytes; ++line) {
    const std::string day = "2024-" + std::string(line % 12 < 9 ? "0" : "") + std::to_string(line % 12 + 1) + "-" +
                            std::string(line % 28 < 9 ? "0" : "") + std::to_string(line % 28 + 1);
    text += day + ",com.example.app" + std::to_string(line % 40) + "," + std::to_string(line % 500) + "," +
            std::to_string(line % 70) + ",12,\"1,234\",8,3," + std::to_string(10000 + line) + ",9,4,2\n";
  }
  return utf16LittleEndian(text);
}

void BM_PlayInstallsReport10MB(benchmark::State& state) {
  const std::string bytes = installsReport(10 * 1024 * 1024);
  for (auto _ : state) {
    auto rows = tw::PlayInsightsAggregate::installsRows(bytes);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlayInstallsReport10MB)->Unit(benchmark::kMillisecond);

}  // namespace
