// Line-stream redaction over a 10 MB build log, as the child-process runner feeds it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "TWCore/SecretsRedactor.hpp"

namespace {

constexpr std::size_t logBytes = 10 * 1024 * 1024;

const std::vector<std::string> ordinaryLines = {
    "> Task :app:compileReleaseKotlin",
    "> Task :app:mergeReleaseResources UP-TO-DATE",
    "> Task :app:processReleaseManifestForPackage",
    "w: /home/dev/apps/tide_notes/android/app/src/main/kotlin/com/example/tide_notes/MainActivity.kt: (12, 5): "
    "'onBackPressed(): Unit' is deprecated. Deprecated in Java",
    "Download https://repo.maven.apache.org/maven2/org/jetbrains/kotlin/kotlin-stdlib/1.9.22/kotlin-stdlib-1.9.22.pom, "
    "took 312 ms",
    "Note: Some input files use or override a deprecated API.",
    "Note: Recompile with -Xlint:deprecation for details.",
    "BUILD SUCCESSFUL in 1m 42s",
    "312 actionable tasks: 298 executed, 14 up-to-date",
    "Running Gradle task 'assembleRelease'...                          ",
    "\xE2\x9C\x93 Built build/app/outputs/flutter-apk/app-release.apk (21.4MB)",
    "Font asset \"MaterialIcons-Regular.otf\" was tree-shaken, reducing it from 1645184 to 3204 bytes (99.8% "
    "reduction). Tree-shaking can be disabled by providing the --no-tree-shake-icons flag when building your app.",
    "Resolving dependencies...",
    "  firebase_core 2.24.2 (2.27.0 available)",
    "  shared_preferences_android 2.2.1 (2.2.2 available)",
    "Got dependencies!",
    "Xcode build done.                                           142.3s",
    "CompileSwift normal arm64 /home/dev/apps/tide_notes/ios/Runner/AppDelegate.swift (in target 'Runner' from "
    "project 'Runner')",
    "[10:42:13]: Driving the lane 'android deploy' \xF0\x9F\x9A\x80",
    "[10:42:13]: ------------------------------",
    "[10:42:14]: --- Step: upload_to_play_store ---",
    "[10:42:20]: Preparing to upload for language 'en-US'...",
    "[10:42:31]: Successfully finished the upload to Google Play",
    "+------+-------------------------+-------------+",
    "| Step | Action                  | Time (in s) |",
    "| 1    | default_platform        | 0           |",
    "Fetching additional metadata from Google Play: please wait, this can take a while",
    "e: file:///home/dev/apps/tide_notes/android/app/build.gradle.kts:42:9: Unresolved reference: signingConfigs",
    "    at org.gradle.internal.execution.steps.ExecuteStep.execute(ExecuteStep.java:65)",
    "Using keystore /home/dev/keys/upload-keystore.jks with alias upload",
};

const std::vector<std::string> secretLines = {
    "[10:42:14]: json_key_data: {\"type\": \"service_account\", \"private_key\": \"MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\", "
    "\"client_email\": \"ci@tide.iam.gserviceaccount.com\"}",
    "+ git clone https://x-access-token:ghs_16C7e42F292c6912E7710c838347Ae178B4a@github.com/org/repo.git",
    "keytool -list -keystore upload.jks -storepass hunter2-release -alias upload",
    "Authorization: Bearer ya29.a0AfH6SMBx3kQ-long-access-token_value",
    "export GH_TOKEN=ghp_16C7e42F292c6912E7710c838347Ae178B4a",
    "storePassword=android-release-123",
    "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE",
    "{\"refresh_token\": \"1//0gLx-refresh\", \"client_secret\": \"GOCSPX-abcDEF123\"}",
    "FIREBASE_API_KEY=AIzaSyA-1234567890abcdefghijklmnop",
};

std::vector<std::string> makeLog(bool withSecrets) {
  std::mt19937 random(20240501);
  std::uniform_int_distribution<std::size_t> pickOrdinary(0, ordinaryLines.size() - 1);
  std::uniform_int_distribution<std::size_t> pickSecret(0, secretLines.size() - 1);
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::size_t n = 0;
  auto add = [&](std::string line) {
    bytes += line.size() + 1;
    lines.push_back(std::move(line));
  };
  while (bytes < logBytes) {
    ++n;
    if (withSecrets && n % 40 == 0) {
      add(secretLines[pickSecret(random)]);
    } else if (withSecrets && n % 5000 == 0) {
      add("-----BEGIN RSA PRIVATE KEY-----");
      for (int i = 0; i < 25; ++i) add("MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun");
      add("-----END RSA PRIVATE KEY-----");
    } else {
      add(ordinaryLines[pickOrdinary(random)]);
    }
  }
  return lines;
}

void runStream(benchmark::State& state, const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  for (auto _ : state) {
    tw::SecretsRedactor::StreamRedactor stream;
    std::size_t emitted = 0;
    for (const auto& line : lines) {
      auto out = stream.redactLine(line);
      if (out) emitted += out->size();
    }
    benchmark::DoNotOptimize(emitted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_StreamRedactor_NoSecrets(benchmark::State& state) {
  static const auto lines = makeLog(false);
  runStream(state, lines);
}

void BM_StreamRedactor_WithSecrets(benchmark::State& state) {
  static const auto lines = makeLog(true);
  runStream(state, lines);
}

// The same log through the plain rule loop (18 prefilters per line, no one-pass pre-check), for
// comparison.
void BM_PlainRuleLoop_NoSecrets(benchmark::State& state) {
  static const auto lines = makeLog(false);
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  const auto& rules = tw::SecretsRedactor::rules();
  for (auto _ : state) {
    std::size_t emitted = 0;
    for (const auto& line : lines) emitted += tw::SecretsRedactor::applyRules(line, rules).size();
    benchmark::DoNotOptimize(emitted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_StreamRedactor_NoSecrets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRedactor_WithSecrets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRuleLoop_NoSecrets)->Unit(benchmark::kMillisecond);

}  // namespace
