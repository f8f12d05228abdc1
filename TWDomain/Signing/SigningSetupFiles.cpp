// key.properties, its .gitignore entries and the Gradle release signing block.
#include <sys/stat.h>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"

namespace tw::SigningSetup {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> ktsImports{"import java.util.Properties", "import java.io.FileInputStream"};

const std::string ktsLoader =
    "val keystoreProperties = Properties()\n"
    "val keystorePropertiesFile = rootProject.file(\"key.properties\")\n"
    "if (keystorePropertiesFile.exists()) {\n"
    "    keystoreProperties.load(FileInputStream(keystorePropertiesFile))\n"
    "}\n"
    "\n";

const std::string ktsReleaseBlock =
    "        create(\"release\") {\n"
    "            keyAlias = keystoreProperties[\"keyAlias\"] as String?\n"
    "            keyPassword = keystoreProperties[\"keyPassword\"] as String?\n"
    "            storeFile = keystoreProperties[\"storeFile\"]?.let { file(it as String) }\n"
    "            storePassword = keystoreProperties[\"storePassword\"] as String?\n"
    "        }\n";

const std::string ktsSigningBlock = "    signingConfigs {\n" + ktsReleaseBlock + "    }\n\n";

const std::vector<std::string> groovyImports{};

const std::string groovyLoader =
    "def keystoreProperties = new Properties()\n"
    "def keystorePropertiesFile = rootProject.file('key.properties')\n"
    "if (keystorePropertiesFile.exists()) {\n"
    "    keystoreProperties.load(new FileInputStream(keystorePropertiesFile))\n"
    "}\n"
    "\n";

const std::string groovyReleaseBlock =
    "        release {\n"
    "            keyAlias keystoreProperties['keyAlias']\n"
    "            keyPassword keystoreProperties['keyPassword']\n"
    "            storeFile keystoreProperties['storeFile'] ? file(keystoreProperties['storeFile']) : null\n"
    "            storePassword keystoreProperties['storePassword']\n"
    "        }\n";

const std::string groovySigningBlock = "    signingConfigs {\n" + groovyReleaseBlock + "    }\n\n";

struct GradleDialect {
  const std::string& loaderMarker;
  const std::vector<std::string>& imports;
  const std::string& loader;
  const Regex& releasePattern;
  const std::string& releaseMarker;
  const std::string& signingBlock;
  const std::string& releaseBlock;
  const Regex& debugAssignment;
  const std::string& releaseAssignment;
};

const Regex& signingConfigsPattern() {
  static const Regex pattern(R"(\bsigningConfigs\s*\{)");
  return pattern;
}

const Regex& buildTypesLinePattern() {
  static const Regex pattern(R"(^[ \t]*buildTypes\s*\{)", Regex::Options{.multiline = true});
  return pattern;
}

const Regex& androidBlockPattern() {
  static const Regex pattern(R"(\bandroid\s*\{)");
  return pattern;
}

const GradleDialect& ktsDialect() {
  static const std::string loaderMarker = "val keystoreProperties";
  static const Regex release(R"(create\(\s*"release"\s*\)\s*\{)");
  static const std::string releaseMarker = R"(keystoreProperties["keyAlias"])";
  static const Regex debug(R"(signingConfig\s*=\s*signingConfigs\.getByName\(\s*"debug"\s*\))");
  static const std::string releaseAssignment = R"(signingConfig = signingConfigs.getByName("release"))";
  static const GradleDialect dialect{loaderMarker, ktsImports, ktsLoader, release,  releaseMarker,
                                     ktsSigningBlock, ktsReleaseBlock, debug, releaseAssignment};
  return dialect;
}

const GradleDialect& groovyDialect() {
  static const std::string loaderMarker = "def keystoreProperties";
  static const Regex release(R"(\brelease\s*\{)");
  static const std::string releaseMarker = "keystoreProperties['keyAlias']";
  static const Regex debug(R"(signingConfig\s+signingConfigs\.debug\b)");
  static const std::string releaseAssignment = "signingConfig signingConfigs.release";
  static const GradleDialect dialect{loaderMarker, groovyImports, groovyLoader, release,  releaseMarker,
                                     groovySigningBlock, groovyReleaseBlock, debug, releaseAssignment};
  return dialect;
}

std::string trimmedBlock(const std::string& block) {
  const std::size_t first = block.find_first_not_of(" \t\r\n");
  const std::size_t last = block.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : block.substr(first, last - first + 1);
}

const Regex& androidBlockLinePattern() {
  static const Regex pattern(R"(^[ \t]*android\s*\{)", Regex::Options{.multiline = true});
  return pattern;
}

// The loader goes just above the android block: Gradle allows nothing but imports and other
// plugin blocks before `plugins {}`, which Flutter's build files open with. The test is for the
// loader itself, since Flutter's own files already hold `new Properties()` or the Properties
// import for local.properties.
std::string withKeystoreLoader(const std::string& text, const GradleDialect& dialect) {
  if (text.find(dialect.loaderMarker) != std::string::npos) return text;
  std::string result = text;
  if (const auto android = androidBlockLinePattern().search(result)) {
    result.insert(android->start(), dialect.loader);
  } else {
    result.insert(0, dialect.loader);
  }
  std::string imports;
  for (const std::string& line : dialect.imports)
    if (result.find(line) == std::string::npos) imports += line + "\n";
  if (!imports.empty()) result.insert(0, imports + (result.starts_with("import ") ? "" : "\n"));
  return result;
}

const Regex& buildTypesBlockPattern() {
  static const Regex pattern(R"(\bbuildTypes\s*\{)");
  return pattern;
}

const Regex& releaseBuildTypePattern() {
  static const Regex pattern(R"re((?:\brelease|getByName\(\s*"release"\s*\))\s*\{)re");
  return pattern;
}

// The debug signing the release build type uses becomes the release signing. The first debug
// assignment of the file may belong to the debug build type, which must keep signing with debug.
std::string withReleaseAssignment(const std::string& text, const GradleDialect& dialect) {
  std::size_t searchFrom = 0;
  std::size_t searchTo = text.size();
  if (const auto buildTypes = blockRange(text, buildTypesBlockPattern())) {
    const std::string_view types = std::string_view(text).substr(buildTypes->first, buildTypes->second - buildTypes->first);
    if (const auto release = blockRange(types, releaseBuildTypePattern())) {
      searchFrom = buildTypes->first + release->first;
      searchTo = buildTypes->first + release->second;
    }
  }
  const std::optional<Regex::Match> debug = dialect.debugAssignment.search(text.substr(searchFrom, searchTo - searchFrom));
  if (!debug) return text;
  return text.substr(0, searchFrom + debug->start()) + dialect.releaseAssignment + text.substr(searchFrom + debug->end());
}

std::string patched(const std::string& original, const GradleDialect& dialect) {
  std::string text = withKeystoreLoader(original, dialect);
  if (const auto block = blockRange(text, signingConfigsPattern())) {
    const std::string blockText = text.substr(block->first, block->second - block->first);
    if (dialect.releasePattern.matches(blockText)) {
      if (blockText.find(dialect.releaseMarker) == std::string::npos)
        throw GradleConflict(TW_L("Gradle already has a release signingConfig that doesn't load from "
                                  "key.properties. Refusing to overwrite.",
                                  "Gradle conflict"));
    } else {
      const std::size_t closingBrace = block->second - 1;
      text = text.substr(0, closingBrace) + "        " + trimmedBlock(dialect.releaseBlock) + "\n" +
             text.substr(closingBrace);
    }
  } else {
    text = insertBeforeBuildTypes(text, dialect.signingBlock);
  }
  return withReleaseAssignment(text, dialect);
}

std::string withLineEndsReplaced(const std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, from.size(), from) == 0) {
      result += to;
      at += from.size();
    } else {
      result += text[at++];
    }
  }
  return result;
}

// A Windows-edited build file keeps its CRLF line ends, inserted lines included.
std::string patchedKeepingLineEnds(const std::string& original, const GradleDialect& dialect) {
  if (original.find("\r\n") == std::string::npos) return patched(original, dialect);
  const std::string text = patched(withLineEndsReplaced(original, "\r\n", "\n"), dialect);
  return withLineEndsReplaced(text, "\n", "\r\n");
}

const std::vector<std::string>& rootKeyPropertiesLines() {
  static const std::vector<std::string> lines{"key.properties", "**/key.properties", "android/key.properties"};
  return lines;
}
const std::vector<std::string>& androidKeyPropertiesLines() {
  static const std::vector<std::string> lines{"key.properties"};
  return lines;
}
const std::vector<std::string>& rootBackupLines() {
  static const std::vector<std::string> lines{"key.properties.bak-*", "**/key.properties.bak-*",
                                              "android/key.properties.bak-*", "*.bak-*", "**/*.bak-*"};
  return lines;
}
const std::vector<std::string>& androidBackupLines() {
  static const std::vector<std::string> lines{"key.properties.bak-*", "*.bak-*"};
  return lines;
}

bool ensureIgnored(const fs::path& androidFolder, const fs::path& projectRoot, const std::string& entry,
                   const std::vector<std::string>& rootLines, const std::vector<std::string>& androidLines) {
  if (gitignoreHasEntry(projectRoot / ".gitignore", rootLines)) return false;
  const fs::path androidIgnore = androidFolder / ".gitignore";
  if (gitignoreHasEntry(androidIgnore, androidLines)) return false;
  std::string text = ProjectText::readText(androidIgnore).value_or("");
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += entry + "\n";
  AtomicFile::writeString(text, androidIgnore);
  return true;
}

}  // namespace

std::string keyPropertiesContents(const std::string& storePassword, const std::string& keyPassword,
                                  const std::string& alias, const fs::path& keystore) {
  const std::string storeFile = keystore.string();
  if (!storeFile.starts_with('/'))
    throw RelativeKeystorePath(TW_L("keystore_path must be absolute", "relative keystore path"));
  return "storePassword=" + storePassword + "\nkeyPassword=" + keyPassword + "\nkeyAlias=" + alias +
         "\nstoreFile=" + storeFile + "\n";
}

void writeKeyProperties(const fs::path& androidFolder, const fs::path& keystore, const std::string& storePassword,
                        const std::string& keyPassword, const std::string& alias, bool allowOverwrite) {
  const std::string text = keyPropertiesContents(storePassword, keyPassword, alias, keystore);
  const fs::path target = androidFolder / "key.properties";
  std::error_code error;
  if (!allowOverwrite && fs::exists(fs::symlink_status(target, error))) {
    if (ProjectText::readText(target).value_or("") != text)
      throw KeyPropertiesConflict(target.string() + TW_L(" already exists with different content; pass "
                                                         "allow_overwrite=True to replace.",
                                                         "key.properties conflict"));
  }
  // Created 0600 in its temporary file, so the passwords are never readable by others, even
  // for a moment, and a crash leaves the old file or the new one, never an empty one.
  AtomicFile::writeString(text, target, static_cast<mode_t>(0600));
}

bool gitignoreHasEntry(const fs::path& gitignore, const std::vector<std::string>& acceptedLines) {
  const std::optional<std::string> text = ProjectText::readText(gitignore);
  if (!text) return false;
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (!line.empty() && !line.starts_with('#'))
      for (const std::string& accepted : acceptedLines)
        if (line == accepted) return true;
    if (end == text->size()) break;
    start = end + 1;
  }
  return false;
}

bool ensureKeyPropertiesIgnored(const fs::path& androidFolder, const fs::path& projectRoot) {
  return ensureIgnored(androidFolder, projectRoot, "key.properties", rootKeyPropertiesLines(),
                       androidKeyPropertiesLines());
}

bool ensureBackupsIgnored(const fs::path& androidFolder, const fs::path& projectRoot) {
  return ensureIgnored(androidFolder, projectRoot, "key.properties.bak-*", rootBackupLines(), androidBackupLines());
}

std::optional<std::pair<std::size_t, std::size_t>> blockRange(std::string_view text, const Regex& pattern) {
  const std::optional<Regex::Match> match = pattern.search(text);
  if (!match || match->end() == 0) return std::nullopt;
  const std::size_t open = text.find('{', match->end() - 1);
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    if (text[at] == '{') ++depth;
    if (text[at] == '}' && --depth == 0) return std::make_pair(match->start(), at + 1);
  }
  return std::nullopt;
}

std::string insertBeforeBuildTypes(const std::string& text, const std::string& block) {
  if (const auto line = buildTypesLinePattern().search(text)) {
    const std::size_t lineStart = line->start();
    const std::size_t prefixEnd = text.find_first_not_of(" \t", lineStart);
    const std::string prefix = text.substr(lineStart, prefixEnd - lineStart);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= block.size()) {
      const std::size_t end = block.find('\n', start);
      pieces.push_back(block.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    std::string indented;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
      const bool blank = pieces[index].find_first_not_of(" \t") == std::string::npos;
      indented += (index ? "\n" : "") + (blank ? pieces[index] : prefix + pieces[index]);
    }
    return text.substr(0, lineStart) + indented + "\n" + text.substr(lineStart);
  }
  if (const auto android = blockRange(text, androidBlockPattern())) {
    const std::size_t closingBrace = android->second - 1;
    return text.substr(0, closingBrace) + block + text.substr(closingBrace);
  }
  return text;
}

std::string patchKts(const std::string& text) { return patchedKeepingLineEnds(text, ktsDialect()); }
std::string patchGroovy(const std::string& text) { return patchedKeepingLineEnds(text, groovyDialect()); }

void checkGradle(const fs::path& appFolder) {
  if (const auto kts = ProjectText::readText(appFolder / "build.gradle.kts")) {
    (void)patchKts(*kts);
  } else if (const auto groovy = ProjectText::readText(appFolder / "build.gradle")) {
    (void)patchGroovy(*groovy);
  }
}

GradleVariant patchGradle(const fs::path& appFolder) {
  const auto patchOne = [](const fs::path& file, std::string (*patch)(const std::string&)) {
    const std::optional<std::string> text = ProjectText::readText(file);
    if (!text) throw std::filesystem::filesystem_error("cannot read the Gradle build file", file,
                                                       std::make_error_code(std::errc::io_error));
    const std::string updated = patch(*text);
    if (updated != *text) AtomicFile::writeString(updated, file);
  };
  std::error_code error;
  if (fs::exists(appFolder / "build.gradle.kts", error)) {
    patchOne(appFolder / "build.gradle.kts", patchKts);
    return GradleVariant::kts;
  }
  if (fs::exists(appFolder / "build.gradle", error)) {
    patchOne(appFolder / "build.gradle", patchGroovy);
    return GradleVariant::groovy;
  }
  throw GradleFileNotFound(TW_L("No build.gradle.kts or build.gradle under ", "no Gradle file") + appFolder.string());
}

}  // namespace tw::SigningSetup
