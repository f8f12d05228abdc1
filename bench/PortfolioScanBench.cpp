// A cold scan and a warm rescan of a generated portfolio of 200 small Flutter projects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TWDomain/PortfolioScanner.hpp"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

struct Portfolio {
  fs::path root;
  fs::path play;
  fs::path asc;

  Portfolio() {
    std::string pattern = (fs::temp_directory_path() / "tw-portfolio-bench-XXXXXX").string();
    fs::path base(::mkdtemp(pattern.data()));
    root = base / "apps";
    play = base / "play-cache";
    asc = base / "asc-cache";
    for (int i = 0; i < 200; ++i) {
      const std::string name = "app_" + std::to_string(i);
      const std::string pkg = "com.acme." + name;
      const fs::path app = root / name;
      write(app / "pubspec.yaml", "name: " + name + "\ndescription: App number " + std::to_string(i) +
                                      "\nversion: 1.2." + std::to_string(i) + "+" + std::to_string(i + 1) +
                                      "\ndependencies:\n  flutter:\n    sdk: flutter\n  firebase_core: ^3.0.0\n"
                                      "  google_mobile_ads: ^5.0.0\n");
      write(app / "android/app/build.gradle",
            "android {\n  defaultConfig {\n    applicationId \"" + pkg +
                "\"\n  }\n  signingConfigs {\n    release {\n      keyAlias keystoreProperties['keyAlias']\n    }\n  }\n}\n");
      write(app / "android/key.properties", "keyAlias=upload\nstoreFile=../upload.jks\n");
      write(app / "android/upload.jks", "jks");
      write(app / "android/app/src/main/AndroidManifest.xml",
            "<manifest><application><meta-data android:name=\"com.google.android.gms.ads.APPLICATION_ID\" "
            "android:value=\"ca-app-pub-1~2\"/></application></manifest>\n");
      write(app / "android/fastlane/Fastfile", "TOVRIK_FASTFILE_VERSION = 3\nlane :deploy_internal do\nend\n");
      for (const char* locale : {"en-US", "de-DE", "fr-FR"})
        write(app / "android/fastlane/metadata/android" / locale / "title.txt", name);
      write(app / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n DEVELOPMENT_TEAM = ABCDE12345;\n INFOPLIST_FILE = Runner/Info.plist;\n "
            "PRODUCT_BUNDLE_IDENTIFIER = " + pkg + ";\n};\n");
      write(app / "ios/Runner/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleShortVersionString</key><string>$(FLUTTER_BUILD_NAME)</string>"
            "<key>CFBundleVersion</key><string>$(FLUTTER_BUILD_NUMBER)</string></dict></plist>\n");
      for (const char* locale : {"en-US", "de-DE"}) write(app / "ios/fastlane/metadata" / locale / "name.txt", name);
      write(app / "lib/main.dart", "void main() {}\n");
      write(app / "answers.json", R"({"publishing": {"privacy_policy_url": "https://acme.test/p"}, "ads": {"a": 1}})");
      write(app / ".tovrik-state.json", R"({"android": {"notes": {"track": "beta", "aab_version_code": 7}}})");
      write(play / (pkg + ".json"), R"({"tracks":[{"track":"production","releases":[{"versionCodes":[)" +
                                        std::to_string(i + 1) + R"(],"status":"completed"}]}]})");
      write(asc / (pkg + ".json"), R"({"testflightBuilds":[{"buildNumber":"3","processingState":"VALID"}]})");
    }
  }
  ~Portfolio() {
    std::error_code ignored;
    fs::remove_all(root.parent_path(), ignored);
  }

  std::vector<tw::PortfolioScanner::Root> roots() const { return {{root.string(), "Apps"}}; }
};

const Portfolio& portfolio() {
  static Portfolio shared;
  return shared;
}

void BM_ColdScan(benchmark::State& state) {
  const Portfolio& p = portfolio();
  for (auto _ : state) {
    tw::PortfolioScanner scanner(nullptr, [&p] { return tw::ProjectReader::ScanContext{std::nullopt, p.asc, p.play}; });
    tw::ScanResult result = scanner.scan(p.roots(), {});
    if (result.apps.size() != 200) state.SkipWithError("expected 200 apps");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond);

void BM_WarmRescan(benchmark::State& state) {
  const Portfolio& p = portfolio();
  tw::PortfolioScanner scanner(nullptr, [&p] { return tw::ProjectReader::ScanContext{std::nullopt, p.asc, p.play}; });
  scanner.scan(p.roots(), {});
  for (auto _ : state) {
    tw::ScanResult result = scanner.scan(p.roots(), {});
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_WarmRescan)->Unit(benchmark::kMillisecond);

void BM_ReadOneApp(benchmark::State& state) {
  const Portfolio& p = portfolio();
  tw::PortfolioScanner scanner(nullptr, [&p] { return tw::ProjectReader::ScanContext{std::nullopt, p.asc, p.play}; });
  scanner.scan(p.roots(), {});
  for (auto _ : state) benchmark::DoNotOptimize(scanner.readApp({"app_7"}));
}
BENCHMARK(BM_ReadOneApp)->Unit(benchmark::kMicrosecond);

}  // namespace
