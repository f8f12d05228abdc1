#include <gtest/gtest.h>

#include <set>

#include "TWDomain/Updates/UpdateFeedDownload.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::LoopbackServer;
using FeedKind = UpdateFeedFailure::Kind;

// Every file under the folder, relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

std::size_t downloadsIn(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(FileDownloadTransport::filePrefix)) ++count;
  return count;
}

TEST(UpdateFeedDownloadTests, ServesTheArchiveOrStatesTheRefusal) {
  LoopbackServer server([](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    if (seen.path == "/busy") return {429, R"({"error": "rate_limited"})", "application/json", {{"Retry-After", "120"}}};
    if (seen.path == "/gone") return {410, "{}"};
    if (seen.path == "/refused") return {403, R"({"message": "not for this copy"})"};
    return {200, std::string(1000, 'z'), "application/zip",
            {{"X-Release-Build", "42"}, {"X-Release-Version", "2.1"}, {"X-Release-SHA256", "ABC"}}};
  });
  testsupport::TempFolder folder;
  // The shared temporary folder of this process is one of the test's own, to see that it stays unused.
  testsupport::TempFolder shared("tw-shared-tmp");
  const testsupport::ScopedEnv temporary("TMPDIR", shared.str());
  const FileDownloadTransport::Options trusted{server.certificatePEM(), 1000};
  std::int64_t lastReceived = 0;
  std::size_t besideWhileArriving = 0;
  const UpdateReleaseDownload download =
      downloadRelease(server.root() + "/archive", folder / "updates/Tidewell-2.1.zip", trusted,
                      [&](std::int64_t received, std::int64_t) {
                        lastReceived = received;
                        if (received > 0) besideWhileArriving = downloadsIn(folder / "updates");
                      });
  EXPECT_EQ(besideWhileArriving, 1u);  // the body arrives beside its destination
  EXPECT_EQ(fs::file_size(download.file), 1000u);
  EXPECT_EQ(download.build, 42);
  EXPECT_EQ(download.sha256, "abc");
  EXPECT_EQ(lastReceived, 1000);

  const auto failure = [&](const std::string& path, FileDownloadTransport::Options options) -> UpdateFeedFailure {
    try {
      downloadRelease(path.starts_with("http") ? path : server.root() + path, folder / "x.zip", options, {});
    } catch (const UpdateFeedFailure& refusal) {
      return refusal;
    }
    return UpdateFeedFailure(FeedKind::unreachable, "no failure");
  };
  const UpdateFeedFailure busy = failure("/busy", trusted);
  EXPECT_EQ(busy.kind, FeedKind::rateLimited);
  EXPECT_EQ(busy.retryAfter, 120);
  EXPECT_EQ(failure("/gone", trusted).kind, FeedKind::withdrawn);
  EXPECT_EQ(failure("/refused", trusted).detail, "not for this copy");
  EXPECT_EQ(failure("/archive", {server.certificatePEM(), 999}).detail, "the download is larger than announced");
  EXPECT_EQ(failure("http://127.0.0.1:1/archive", trusted).detail, "updates are downloaded over https only");
  EXPECT_EQ(failure("/archive", {std::nullopt, 1000}).kind, FeedKind::unreachable);  // an untrusted certificate
  EXPECT_EQ(filesUnder(folder.root()), std::set<std::string>{"updates/Tidewell-2.1.zip"});
  EXPECT_TRUE(fs::is_empty(shared.root()));
}

TEST(UpdateFeedDownloadTests, TheTransportWritesOnlyIntoTheFolderItIsGiven) {
  testsupport::TempFolder folder;
  LoopbackServer server([&](const LoopbackServer::Seen&) -> LoopbackServer::Reply {
    return {200, std::to_string(downloadsIn(folder / "answers"))};
  });
  const FileDownloadTransport::Reply reply =
      FileDownloadTransport::download(server.root() + "/record", folder / "answers", {server.certificatePEM(), 0}, {});
  EXPECT_EQ(reply.file.parent_path(), folder / "answers");
  EXPECT_EQ(testsupport::readText(reply.file), "1");  // the file was there, and alone, while the reply came
  try {
    FileDownloadTransport::download(server.root() + "/record", {}, {server.certificatePEM(), 0}, {});
    ADD_FAILURE() << "downloaded without a folder";
  } catch (const UpdateFeedFailure& refusal) {
    EXPECT_EQ(refusal.detail, "no folder to download into");
  }
}

}  // namespace
}  // namespace tw
