#include <gtest/gtest.h>

#include "TWDomain/Developer/CodeSyntax.hpp"

namespace tw {
namespace {

using TokenKind = CodeSyntax::TokenKind;

// The tokens of a one-line text as (text, kind) pairs; offsets are UTF-16 but the texts are ASCII.
std::vector<std::pair<std::string, TokenKind>> tokensOf(const std::string& text, const std::string& fileName) {
  const auto* language = CodeSyntax::language(fileName);
  EXPECT_NE(language, nullptr) << fileName;
  std::vector<std::pair<std::string, TokenKind>> result;
  for (const auto& token : CodeSyntax::highlight(text, *language)) {
    result.emplace_back(text.substr(static_cast<std::size_t>(token.start), static_cast<std::size_t>(token.length)), token.kind);
  }
  return result;
}

using Tokens = std::vector<std::pair<std::string, TokenKind>>;

TEST(CodeSyntaxTest, LanguageFromFileName) {
  auto name = [](const char* file) {
    const auto* language = CodeSyntax::language(file);
    return language ? language->displayName : std::string("none");
  };
  EXPECT_EQ(name("Podfile"), "Ruby");
  EXPECT_EQ(name("Brewfile"), "Ruby");
  EXPECT_EQ(name("Podfile.lock"), "YAML");
  EXPECT_EQ(name("Makefile"), "Config");
  EXPECT_EQ(name(".gitignore"), "Config");
  EXPECT_EQ(name("main.DART"), "Dart");
  EXPECT_EQ(name("project.pbxproj"), "Xcode Project");
  EXPECT_EQ(name("app_en.arb"), "JSON");
  EXPECT_EQ(name("README.md"), "none");
  EXPECT_EQ(name("LICENSE"), "none");
}

TEST(CodeSyntaxTest, CLikeLines) {
  struct Case {
    std::string text, file;
    Tokens tokens;
  };
  for (const auto& c : std::vector<Case>{
           {"int x = 0x1F;", "a.dart", {{"0x1F", TokenKind::number}}},
           {"@override", "a.dart", {{"@override", TokenKind::annotation}}},
           {R"(r'C:\path')", "a.dart", {{R"(r'C:\path')", TokenKind::string}}},
           {"'Hi $name, ${a.b}!'", "a.dart",
            {{"'Hi ", TokenKind::string}, {"$name", TokenKind::interpolation}, {", ", TokenKind::string},
             {"${a.b}", TokenKind::interpolation}, {"!'", TokenKind::string}}},
           {R"(let s = "a\(b)c")", "a.swift",
            {{"let", TokenKind::keyword}, {R"("a)", TokenKind::string}, {R"(\(b))", TokenKind::interpolation}, {R"(c")", TokenKind::string}}},
           {"/* a /* b */ c */ x", "a.swift", {{"/* a /* b */ c */", TokenKind::comment}}},
           {"/* a /* b */ c */ x", "a.kt", {{"/* a /* b */", TokenKind::comment}}},
           {"1..5 1.5", "a.dart", {{"1", TokenKind::number}, {"5", TokenKind::number}, {"1.5", TokenKind::number}}},
           {"#include <stdio.h>", "a.c", {{"#include", TokenKind::annotation}}},
           {"#fff", "a.css", {}},
           {R"("name": "x")", "a.json", {{R"("name")", TokenKind::property}, {R"("x")", TokenKind::string}}},
           {R"("a" : 1)", "a.json", {{R"("a")", TokenKind::property}, {"1", TokenKind::number}}},
           {"class Foo // note", "a.java", {{"class", TokenKind::keyword}, {"Foo", TokenKind::type}, {"// note", TokenKind::comment}}},
       }) {
    EXPECT_EQ(tokensOf(c.text, c.file), c.tokens) << c.text << " in " << c.file;
  }
}

TEST(CodeSyntaxTest, KeyValueAndXMLLines) {
  EXPECT_EQ(tokensOf("  - name: Foo # note", "a.yaml"), (Tokens{{"name", TokenKind::property}, {"# note", TokenKind::comment}}));
  EXPECT_EQ(tokensOf("url: http://x", "a.yaml"), (Tokens{{"url", TokenKind::property}}));
  EXPECT_EQ(tokensOf("a:b", "a.yaml"), Tokens{});
  EXPECT_EQ(tokensOf("enabled: Yes", "a.yaml"), (Tokens{{"enabled", TokenKind::property}, {"Yes", TokenKind::keyword}}));
  EXPECT_EQ(tokensOf("timeout = 30", "a.ini"), (Tokens{{"timeout", TokenKind::property}, {"30", TokenKind::number}}));
  EXPECT_EQ(tokensOf("; comment", "a.ini"), (Tokens{{"; comment", TokenKind::comment}}));
  EXPECT_EQ(tokensOf(R"(<item name="a">text</item>)", "a.xml"),
            (Tokens{{"<item", TokenKind::keyword}, {"name", TokenKind::property}, {R"("a")", TokenKind::string}, {"</item", TokenKind::keyword}}));
}

TEST(CodeSyntaxTest, StateCarriesAcrossLinesAndOffsetsCountUTF16) {
  const auto* dart = CodeSyntax::language("a.dart");
  auto comment = CodeSyntax::highlight("a /* open\nmiddle\nclose */ b", *dart);
  ASSERT_EQ(comment.size(), 3u);
  EXPECT_EQ(comment[1], (CodeSyntax::Token{10, 6, TokenKind::comment}));
  const auto* python = CodeSyntax::language("a.py");
  auto triple = CodeSyntax::highlight("x = \"\"\"doc\ninside\nend\"\"\" True true", *python);
  ASSERT_EQ(triple.size(), 4u);
  EXPECT_EQ(triple[1], (CodeSyntax::Token{11, 6, TokenKind::string}));
  EXPECT_EQ(triple[3].kind, TokenKind::keyword);
  const auto* xml = CodeSyntax::language("a.xml");
  auto tag = CodeSyntax::highlight("<a\n  href=\"x\">\n<!-- a\nb -->", *xml);
  ASSERT_EQ(tag.size(), 5u);
  EXPECT_EQ(tag[1].kind, TokenKind::property);
  EXPECT_EQ(tag[4], (CodeSyntax::Token{22, 5, TokenKind::comment}));
  // An emoji outside the BMP is two code units, a CR LF two more.
  auto emoji = CodeSyntax::highlight("\xF0\x9F\x98\x80\r\nclass", *dart);
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0], (CodeSyntax::Token{4, 5, TokenKind::keyword}));
}

}  // namespace
}  // namespace tw
