#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TWDomain/Onboarding/SkillLibrary.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::writeText;
namespace fs = std::filesystem;

class SkillLibraryTest : public ::testing::Test {
 protected:
  SkillLibraryTest() : library_(temp_.path / "agent", temp_.path / "pack") {}

  void skill(const std::string& root, const std::string& name, const std::string& text) {
    writeText(temp_.path / root / name / "SKILL.md", text);
  }

  AgentError readError(const std::string& name, const std::optional<std::string>& file) {
    try {
      library_.read(name, file);
      ADD_FAILURE() << "read " << name << " " << file.value_or("");
    } catch (const AgentError& error) {
      return error;
    }
    return AgentError(AgentError::Code::internalError, "none");
  }

  testsupport::TempDir temp_;
  SkillLibrary library_;
};

TEST_F(SkillLibraryTest, AgentSkillsHidePackSkillsOfTheSameName) {
  skill("agent", "shared", "---\ndescription: \"from agent\"\n---\nbody");
  skill("pack", "shared", "---\ndescription: from pack\n---\n");
  skill("pack", "a-browser", "no front matter");
  writeText(temp_.path / "pack" / "broken" / "SKILL.md", std::string("\xff\xfe", 2));
  const std::vector<SkillLibrary::Entry> entries = library_.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "shared");
  EXPECT_EQ(entries[0].origin, SkillLibrary::Origin::agent);
  EXPECT_EQ(entries[0].description, "from agent");
  EXPECT_EQ(entries[1].name, "a-browser");
  EXPECT_EQ(entries[1].description, "");
  EXPECT_TRUE(entries[1].needsBrowser());
  EXPECT_TRUE((SkillLibrary::Entry{"x", "Uses CLAUDE IN chrome", {}, {}}).needsBrowser());
}

TEST(SkillLibraryFrontMatterTests, ParsesOnlyAClosedLeadingHeader) {
  struct Case {
    std::string text;
    std::optional<std::string> description;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"plain text", std::nullopt, "plain text"},
      {"---\ndescription: never closed", std::nullopt, "---\ndescription: never closed"},
      {"---\n---\nbody", std::nullopt, "---\n---\nbody"},
      {"---\r\ndescription: x\r\n---\nbody", std::nullopt, "---\r\ndescription: x\r\n---\nbody"},
      {"---\ndescription: 'single'\n---\n\nbody\n\n", "single", "body"},
      {"---\ndescription: \"mixed'\n---\n", "\"mixed'", ""},
      {"---\nname: n\ndescription: a: b\ndescription: later\n---  tail\nbody", "later", "body"},
  };
  for (const Case& row : cases) {
    const SkillLibrary::FrontMatter parsed = SkillLibrary::parseFrontMatter(row.text);
    EXPECT_EQ(parsed.description, row.description) << row.text;
    EXPECT_EQ(parsed.body, row.body) << row.text;
  }
}

TEST_F(SkillLibraryTest, ReadsSkillFilesInsideTheFolderOnly) {
  skill("pack", "s", "---\ndescription: d\n---\nhi");
  writeText(temp_.path / "pack/s/references/a.md", "A");
  writeText(temp_.path / "pack/s/references/empty.md", "");
  writeText(temp_.path / "pack/s/.hidden", "secret");
  writeText(temp_.path / "pack/s/big.txt", std::string(SkillLibrary::maxReadBytes + 1, 'x'));
  writeText(temp_.path / "pack/s/exact.txt", std::string(SkillLibrary::maxReadBytes, 'x'));
  writeText(temp_.path / "pack/s/binary.bin", std::string("\xc3\x28", 2));
  fs::create_symlink(temp_.path / "outside.txt", temp_.path / "pack/s/link.txt");
  writeText(temp_.path / "outside.txt", "outside");

  for (const std::optional<std::string>& file : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    const SkillLibrary::Skill skill = library_.read("s", file);
    EXPECT_EQ(skill.file, "SKILL.md");
    EXPECT_EQ(skill.text, "---\ndescription: d\n---\nhi");
    EXPECT_EQ(skill.files, (std::vector<std::string>{"big.txt", "binary.bin", "exact.txt", "references/a.md",
                                                     "references/empty.md"}));
  }
  EXPECT_EQ(library_.read("s", "references/empty.md").text, "");
  EXPECT_EQ(library_.read("s", "exact.txt").text.size(), SkillLibrary::maxReadBytes);

  struct Refusal {
    std::string file;
    AgentError::Code code;
    std::string reasonOrField;
  };
  const std::vector<Refusal> refusals = {
      {"/etc/passwd", AgentError::Code::badInput, "file"},
      {"../s/SKILL.md", AgentError::Code::badInput, "file"},
      {"references/../../x", AgentError::Code::badInput, "file"},
      {".hidden", AgentError::Code::notFound, ""},
      {"link.txt", AgentError::Code::notFound, ""},
      {"big.txt", AgentError::Code::preconditionFailed, "too_large"},
      {"binary.bin", AgentError::Code::preconditionFailed, "not_text"},
  };
  for (const Refusal& row : refusals) {
    const AgentError error = readError("s", row.file);
    EXPECT_EQ(error.code, row.code) << row.file;
    if (row.code == AgentError::Code::badInput) {
      EXPECT_EQ(error.detail.at("field"), JSONValue("file")) << row.file;
      if (row.file != "references/../../x") EXPECT_EQ(error.message, "a path inside the skill folder, e.g. big.txt");
    }
    if (row.code == AgentError::Code::preconditionFailed)
      EXPECT_EQ(error.detail.at("reason"), JSONValue(row.reasonOrField)) << row.file;
  }
  EXPECT_EQ(readError("S", std::nullopt).code, AgentError::Code::notFound);
}

TEST(SkillLibraryEnvironmentTests, WritesSortedQuotedExportsPrivately) {
  testsupport::TempDir temp;
  const fs::path file = temp.path / "agent" / "skill-env.sh";
  SkillLibrary::writeEnvironment({{"TW_B", "it's"}, {"TW_A", "two\nlines"}}, file);
  EXPECT_EQ(testsupport::readText(file),
            "# Tidewell skill environment — the TW_* values its skills read. Regenerated by skill_get.\n"
            "export TW_A='two\nlines'\nexport TW_B='it'\\''s'\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(SkillLibrary::environmentFileText({}),
            "# Tidewell skill environment — the TW_* values its skills read. Regenerated by skill_get.\n");
}

}  // namespace
}  // namespace tw
