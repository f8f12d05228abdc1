#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/PortfolioCreate.hpp"
#include "TWDomain/ProjectReader.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

using CreateError = PortfolioCreate::CreateError;

CreateError createError(const std::function<void()>& body) {
  try {
    body();
  } catch (const CreateError& error) {
    return error;
  }
  ADD_FAILURE() << "no CreateError";
  return CreateError(0, "");
}

struct Runner {
  PortfolioCreate::RunResult result;
  bool writeProject = true;
  int calls = 0;
  std::string org, name;
  PortfolioCreate::Deps deps() {
    PortfolioCreate::Deps d;
    d.runFlutterCreate = [this](const std::string& o, const std::string& n, const std::filesystem::path& folder) {
      ++calls;
      org = o;
      name = n;
      if (writeProject) writeFile(folder / "android/app/build.gradle.kts", "applicationId = \"" + o + "." + n + "\"\n");
      return result;
    };
    d.healReleaseMinify = [](const std::filesystem::path&) {};
    d.readApplicationId = [](const std::filesystem::path& folder) { return ProjectReader::androidApplicationId(folder); };
    return d;
  }
};

}  // namespace

TEST(PortfolioCreate, ValidateName) {
  EXPECT_EQ(PortfolioCreate::validateName("  my_app \n"), "my_app");
  EXPECT_EQ(PortfolioCreate::validateName("a"), "a");
  EXPECT_EQ(PortfolioCreate::validateName("a" + std::string(49, 'b')), "a" + std::string(49, 'b'));
  for (std::string bad : {std::string("MyApp"), std::string("1app"), std::string("my-app"), "a" + std::string(50, 'b')})
    EXPECT_EQ(createError([&] { PortfolioCreate::validateName(bad); }),
              CreateError(400, "invalid name: use lowercase letters, digits, and underscores; must start with a letter "
                               "(1-50 chars)"))
        << bad;
  for (const char* reserved : {"class", "null", "flutter"})
    EXPECT_EQ(createError([&] { PortfolioCreate::validateName(reserved); }).detail(),
              "'" + std::string(reserved) + "' is a reserved Dart keyword");
  for (const char* tooling : {"flutter_tools", "test_app", "test"})
    EXPECT_EQ(createError([&] { PortfolioCreate::validateName(tooling); }).detail(),
              "names starting with 'flutter_' or 'test' are reserved by Flutter tooling");
  for (const char* fine : {"testing", "tester", "flutterx"}) EXPECT_EQ(PortfolioCreate::validateName(fine), fine);
  EXPECT_EQ(PortfolioCreate::reservedNames().size(), 63u);
}

TEST(PortfolioCreate, ValidateOrg) {
  EXPECT_EQ(PortfolioCreate::validateOrg("com.yourname"), std::nullopt);
  EXPECT_EQ(PortfolioCreate::validateOrg("com.examples"), std::nullopt);
  const std::string parts =
      "Use two or more dot-separated parts made of letters and digits, each starting with a letter — e.g. com.yourname.";
  for (const char* bad : {"com", "com.my-name", "com.1abc"}) EXPECT_EQ(PortfolioCreate::validateOrg(bad), parts) << bad;
  for (const char* example : {"com.example", "COM.Example.app", "com.example.x"})
    EXPECT_EQ(PortfolioCreate::validateOrg(example),
              "Google Play and Apple refuse app IDs under com.example — use one of your own, e.g. com.yourname.");
  EXPECT_EQ(PortfolioCreate::validateOrg("   "), "Enter a prefix such as com.yourname.");
}

TEST(PortfolioCreate, RefusalsBeforeFlutterRuns) {
  TempDir dir;
  std::filesystem::create_directories(dir / "first");
  std::filesystem::create_directories(dir / "second");
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "first").string(), "First"),
                                                TWConfig::PortfolioRoot((dir / "second").string(), "Second")};
  Runner runner;
  auto deps = runner.deps();
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {"shop"}, deps); }),
            CreateError(409, "'shop' is already an app in another portfolio root — app folder names must be unique "
                             "across roots"));
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, {}, "com.me", {}, deps); }).status(), 400);
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::string("deadbeef"), roots, "com.me", {}, deps); }),
            CreateError(400, "unknown root_id 'deadbeef'"));
  writeFile(dir / "second/shop", "a plain file");
  EXPECT_EQ(createError([&] {
              PortfolioCreate::create("shop", roots[1].rootId(), roots, "com.me", {}, deps);
            }),
            CreateError(409, "'shop' already exists under 'Second'"));
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "  ", {}, deps); }).detail(),
            "The app ID prefix (`flutter.org`) is not set — needed to compute the Android applicationId / iOS bundle "
            "prefix for `flutter create`. Set it in Settings → Flutter, e.g. com.yourname.");
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.example", {}, deps); }).detail(),
            "The app ID prefix (`flutter.org`) 'com.example' can't be used: Google Play and Apple refuse app IDs under "
            "com.example — use one of your own, e.g. com.yourname. Fix it in Settings → Flutter.");
  EXPECT_EQ(runner.calls, 0);
}

TEST(PortfolioCreate, SuccessfulRun) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root");
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "root").string(), "Root")};
  Runner runner;
  auto created = PortfolioCreate::create(" shop ", std::string(""), roots, " com.me ", {}, runner.deps());
  const std::string target = TWConfig::canonicalPath((dir / "root").string()) + "/shop";
  EXPECT_EQ(created, (PortfolioCreate::Created{"shop", "com.me.shop", target}));
  EXPECT_EQ(runner.org, "com.me");

  Runner bare;
  bare.writeProject = false;
  auto plain = PortfolioCreate::create("plain", std::nullopt, roots, "com.me", {}, bare.deps());
  EXPECT_EQ(plain.pkg, std::nullopt);
}

TEST(PortfolioCreate, FailedRunsRemoveTheHalfCreatedFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root");
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "root").string(), "Root")};

  Runner failed;
  failed.result = {1, "", false};
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {}, failed.deps()); }),
            CreateError(500, "flutter create exited 1\nflutter create failed with no stderr"));
  EXPECT_FALSE(std::filesystem::exists(dir / "root/shop"));

  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + (i < 30 ? "\n" : "");
  Runner noisy;
  noisy.result = {64, lines, false};
  std::string detail =
      createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {}, noisy.deps()); }).detail();
  EXPECT_EQ(detail.substr(0, detail.find('\n')), "flutter create exited 64");
  EXPECT_EQ(detail.substr(detail.find('\n') + 1, 8), "line 11\n");
  EXPECT_TRUE(detail.ends_with("line 30"));

  Runner slow;
  slow.result = {0, "", true};
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {}, slow.deps()); }),
            CreateError(504, "flutter create took longer than 5 minutes. A newly installed Flutter downloads its tools "
                             "the first time it runs — run `flutter doctor` once in Terminal, then try again."));
  EXPECT_FALSE(std::filesystem::exists(dir / "root/shop"));

  // When flutter itself cannot be started, that error passes on and nothing is removed.
  PortfolioCreate::Deps missing = slow.deps();
  missing.runFlutterCreate = [&](const std::string&, const std::string&, const std::filesystem::path& folder) -> PortfolioCreate::RunResult {
    writeFile(folder / "marker", "x");
    throw CreateError(500, "flutter not found");
  };
  EXPECT_EQ(createError([&] { PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {}, missing); }),
            CreateError(500, "flutter not found"));
  EXPECT_TRUE(std::filesystem::exists(dir / "root/shop/marker"));
}

TEST(PortfolioCreate, UnremovableFolderStillReportsTheTimeout) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  std::filesystem::create_directories(dir / "root");
  ::chmod((dir / "root").c_str(), 0777);
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "root").string(), "Root")};
  int status = tw::test::runUnprivileged([&] {
    PortfolioCreate::Deps deps;
    deps.runFlutterCreate = [](const std::string&, const std::string&, const std::filesystem::path& folder) {
      writeFile(folder / "sub/file", "x");
      ::chmod((folder / "sub").c_str(), 0500);  // its content cannot be removed
      return PortfolioCreate::RunResult{0, "", true};
    };
    try {
      PortfolioCreate::create("shop", std::nullopt, roots, "com.me", {}, deps);
    } catch (const CreateError& error) {
      return error.status() == 504 ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "root/shop/sub/file"));
}
