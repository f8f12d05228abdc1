// The developer tab's heavy reads side by side with git alone: project search over a generated
// 3,000-file repository against `git grep`, the status read of a 2,000-file repository against
// `git status --porcelain=v2`, and colouring a 600k-character Dart file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TWDomain/Developer/CodeSyntax.hpp"
#include "TWDomain/Developer/FileExplorer.hpp"
#include "TWDomain/Developer/GitStatus.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"

namespace {

namespace fs = std::filesystem;

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// The generated repositories go when the program ends.
struct GeneratedFolders {
  std::vector<fs::path> roots;
  ~GeneratedFolders() {
    std::error_code ignored;
    for (const auto& root : roots) fs::remove_all(root, ignored);
  }
};
GeneratedFolders generated;

// A committed repository of `files` Dart files in folders of 50, a few of them changed.
fs::path generatedRepository(const std::string& name, int files) {
  const fs::path root = fs::temp_directory_path() / ("tw-bench-" + name + "-" + std::to_string(::getpid()));
  if (fs::exists(root / ".git")) return root;
  generated.roots.push_back(root);
  for (int i = 0; i < files; ++i) {
    const fs::path file = root / "lib" / ("part" + std::to_string(i / 50)) / ("file" + std::to_string(i) + ".dart");
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    for (int line = 0; line < 40; ++line) {
      out << "  final value" << line << " = compute(" << i << ", " << line << "); // "
          << (line % 17 == 0 && i % 3 == 0 ? "NeedleMarker" : "ordinary") << "\n";
    }
  }
  shell("cd '" + root.string() + "' && git init -q -b main && git -c user.name=b -c user.email=b@b add -A && "
        "git -c user.name=b -c user.email=b@b commit -q -m init");
  for (int i = 0; i < 20; ++i) {
    std::ofstream(root / "lib" / "part0" / ("file" + std::to_string(i) + ".dart"), std::ios::app) << "// changed\n";
  }
  return root;
}

void BM_ProjectSearch(benchmark::State& state) {
  const auto root = generatedRepository("search", 3000).string();
  for (auto _ : state) benchmark::DoNotOptimize(tw::FileExplorer::searchContents(root, true, "needlemarker"));
}

void BM_GitGrepAlone(benchmark::State& state) {
  const auto root = generatedRepository("search", 3000).string();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tw::GitWorkbench::runGit(
        root, {"-c", "core.quotepath=off", "grep", "-I", "-n", "-i", "-F", "-z", "--untracked", "--no-color", "-e",
               "needlemarker", "--", "."},
        45));
  }
}

void BM_GitStatusRead(benchmark::State& state) {
  const auto root = generatedRepository("status", 2000).string();
  for (auto _ : state) benchmark::DoNotOptimize(tw::GitWorkbench::workingState(root));
}

void BM_GitPorcelainAlone(benchmark::State& state) {
  const auto root = generatedRepository("status", 2000).string();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tw::GitWorkbench::runGit(root, {"status", "--porcelain=v2", "--branch", "-z"}, 45));
  }
}

void BM_Highlight600k(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < tw::CodeSyntax::maxHighlightLength - 100; ++i) {
    text += "  final name" + std::to_string(i) + " = 'Hi $user, ${a.b}!'; // note\n";
    text += "  @override Widget build(BuildContext context) => Text(\"x\", style: 0x1F);\n";
  }
  const auto* dart = tw::CodeSyntax::language("main.dart");
  for (auto _ : state) benchmark::DoNotOptimize(tw::CodeSyntax::highlight(text, *dart));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ProjectSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitGrepAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitStatusRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitPorcelainAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight600k)->Unit(benchmark::kMillisecond);

}  // namespace
