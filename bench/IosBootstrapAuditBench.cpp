// The iOS bootstrap audit of an AdMob app whose lib/ folder holds 2,000 Dart files: the walks
// over lib/ dominate (up to three per audit).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TWDomain/Guides/IosBootstrapAudit.hpp"

namespace {

namespace fs = std::filesystem;

void writeBenchFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

fs::path makeProject() {
  const fs::path root = fs::temp_directory_path() / ("tw-bench-audit-" + std::to_string(::getpid()));
  writeBenchFile(root / "pubspec.yaml", "name: bench\ndependencies:\n  google_mobile_ads: any\n  firebase_analytics: any\n");
  writeBenchFile(root / "android/app/src/main/AndroidManifest.xml",
                 "<uses-permission android:name=\"android.permission.CAMERA\"/>\n");
  writeBenchFile(root / "ios/Runner.xcodeproj/project.pbxproj",
                 "INFOPLIST_FILE = Runner/Info.plist;\nPRODUCT_BUNDLE_IDENTIFIER = dev.bench;\nIPHONEOS_DEPLOYMENT_TARGET = 13.0;\n");
  writeBenchFile(root / "ios/Runner/Info.plist", "<dict><key>GADApplicationIdentifier</key><string>x</string></dict>");
  const std::string body(2000, 'x');
  for (int index = 0; index < 2000; ++index)
    writeBenchFile(root / "lib" / ("feature" + std::to_string(index % 40)) / ("file" + std::to_string(index) + ".dart"),
                   "// generated\nclass C" + std::to_string(index) + " {}\n// " + body + "\n");
  return root;
}

struct BenchProject {
  fs::path root = makeProject();
  ~BenchProject() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void BM_IosBootstrapAudit2000DartFiles(benchmark::State& state) {
  static const BenchProject project;
  for (auto _ : state) {
    auto result = tw::IosBootstrapAudit::run("bench", project.root, std::chrono::system_clock::now());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_IosBootstrapAudit2000DartFiles)->Unit(benchmark::kMillisecond);

}  // namespace
