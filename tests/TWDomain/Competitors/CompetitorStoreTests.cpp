#include "TWDomain/Competitors/CompetitorStore.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class CompetitorStoreTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / ".tovrik/competitors.json"; }
  CompetitorsService service() const {
    CompetitorsService competitors;
    competitors.deps.defaultCountry = [] { return std::string("us"); };
    competitors.deps.defaultLang = [] { return std::string("en"); };
    return competitors;
  }
  test::TempDir dir_;
};

TEST_F(CompetitorStoreTest, WritesTheFixedFormAndReadsLeniently) {
  CompetitorConfig config;
  config.competitors.push_back({CompetitorStoreKind::apple, "284882215", "Tide Pro", CompetitorItem::AddedBy::user, false});
  config.country = "us";
  config.lang = "";
  CompetitorStore::write(dir_.path(), config);
  EXPECT_EQ(test::readFile(file()),
            JSONValue::parse(R"({"competitors":[{"added_by":"user","id":"284882215","name":"Tide Pro","pinned":false,)"
                             R"("store":"apple"}],"country":"us","schema_version":1})")
                .encoded(true));

  test::writeFile(file(), R"({"schema_version": 1, "country": 7, "competitors": [
      {"store": "apple", "id": "1", "name": "A"}, {"store": "web", "id": "2", "name": "B"},
      {"store": "play", "id": "com.b", "name": "C", "addedBy": "suggested", "extra": 1}]})");
  const CompetitorConfig read = CompetitorStore::read(dir_.path());
  ASSERT_EQ(read.competitors.size(), 2u);
  EXPECT_EQ(read.competitors[1].addedBy, CompetitorItem::AddedBy::suggested);
  EXPECT_EQ(read.country, std::nullopt);
}

// A list that exists but cannot be understood is never replaced by a save.
TEST_F(CompetitorStoreTest, AnUnreadableListIsNeverOverwritten) {
  for (const std::string& damaged : {std::string(R"({"schema_version": 2, "competitors": []})"), std::string("[1]"),
                                     std::string(R"({"schema_version": 1, "compet)")}) {
    test::writeFile(file(), damaged);
    EXPECT_TRUE(CompetitorStore::read(dir_.path()).competitors.empty());
    try {
      service().save("app", dir_.path(), SaveCompetitorsRequest{});
      ADD_FAILURE() << damaged;
    } catch (const CompetitorStore::UnreadableFile& error) {
      EXPECT_EQ(std::string(error.what()),
                file().string() + " exists but can't be read — fix or move it away first, so your competitor list "
                                  "isn't overwritten.");
    }
    EXPECT_EQ(test::readFile(file()), damaged);
  }
}

TEST_F(CompetitorStoreTest, SavedListsAreCheckedFirst) {
  SaveCompetitorsRequest request;
  request.competitors = {{CompetitorStoreKind::apple, "12a", "A", {}, false},
                         {CompetitorStoreKind::play, "../../etc", "B", {}, false},
                         {CompetitorStoreKind::play, "com.example.tides", "C", {}, false}};
  request.country = "usa";
  request.lang = "pt-BR";
  const auto findings = CompetitorsService::findings(request);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].field, "competitors[0].id");
  EXPECT_EQ(findings[1].field, "competitors[1].id");
  EXPECT_EQ(findings[2].field, "country");
  SaveCompetitorsRequest many;
  many.competitors.assign(101, {CompetitorStoreKind::apple, "1", "A", {}, false});
  EXPECT_EQ(CompetitorsService::findings(many).at(0).field, "competitors");
  EXPECT_THROW(service().save("app", dir_.path(), request), CompetitorListInvalid);
  EXPECT_FALSE(fs::exists(file()));

  request.competitors.erase(request.competitors.begin(), request.competitors.begin() + 2);
  request.country = "";
  request.category = "";
  const CompetitorListResponse saved = service().save("app", dir_.path(), request);
  EXPECT_EQ(saved.country, "us");
  EXPECT_EQ(saved.category, std::optional<std::string>(""));
  EXPECT_EQ(service().list("app", dir_.path()).category, std::nullopt);
  EXPECT_EQ(service().list("app", dir_.path()).lang, "pt-BR");
}

}  // namespace
}  // namespace tw
