#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"

#include <QApplication>
#include <QPalette>

#include <map>

#include "TWCore/Localization.hpp"

namespace tw {

QColor namedColour(NamedColour colour) {
  switch (colour) {
    case NamedColour::orange: return QColor(255, 149, 0);
    case NamedColour::blue: return QColor(0, 122, 255);
    case NamedColour::yellow: return QColor(255, 204, 0);
    case NamedColour::green: return QColor(52, 199, 89);
    case NamedColour::purple: return QColor(175, 82, 222);
    case NamedColour::teal: return QColor(48, 176, 199);
    case NamedColour::red: return QColor(255, 59, 48);
  }
  return QColor(0, 122, 255);
}

std::string fileTypeKey(std::string_view nameOrPath) {
  if (const auto slash = nameOrPath.rfind('/'); slash != std::string_view::npos) nameOrPath.remove_prefix(slash + 1);
  const auto dot = nameOrPath.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string key(nameOrPath.substr(dot + 1));
  for (auto& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return key;
}

namespace {

const std::map<std::string, const char*>& symbolTable() {
  static const std::map<std::string, const char*> table = [] {
    std::map<std::string, const char*> built;
    auto add = [&](const char* symbol, std::initializer_list<const char*> extensions) {
      for (const char* extension : extensions) built.emplace(extension, symbol);
    };
    add("chevron.left.forwardslash.chevron.right",
        {"swift", "dart", "js", "ts", "tsx", "jsx", "py", "kt", "kts", "java", "c", "cc", "cpp", "h", "hpp", "m", "mm",
         "rs", "go", "rb", "sh", "zsh", "bash", "gradle", "cmake"});
    add("curlybraces", {"json", "yaml", "yml", "toml", "plist", "xcconfig", "properties", "env", "arb"});
    add("doc.plaintext", {"md", "markdown", "txt", "rst", "log"});
    add("chevron.left.slash.chevron.right", {"html", "htm", "xml", "svg", "css", "scss"});
    add("photo", {"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tiff", "icns", "ico"});
    add("doc.richtext", {"pdf"});
    add("doc.zipper", {"zip", "gz", "tar", "jar", "aab", "apk", "ipa"});
    add("lock.doc", {"lock"});
    add("textformat", {"ttf", "otf", "woff", "woff2"});
    add("waveform", {"mp3", "wav", "m4a", "aac"});
    add("film", {"mp4", "mov", "webm"});
    add("key.fill", {"keystore", "jks", "p8", "p12", "pem", "cer", "mobileprovision"});
    return built;
  }();
  return table;
}

const std::map<std::string, NamedColour>& tintTable() {
  static const std::map<std::string, NamedColour> table = [] {
    std::map<std::string, NamedColour> built;
    auto add = [&](NamedColour colour, std::initializer_list<const char*> extensions) {
      for (const char* extension : extensions) built.emplace(extension, colour);
    };
    add(NamedColour::orange, {"swift", "html", "htm", "xml"});
    add(NamedColour::blue, {"dart", "ts", "tsx", "md", "markdown"});
    add(NamedColour::yellow, {"js", "jsx", "json", "yaml", "yml", "toml", "arb"});
    add(NamedColour::green, {"py"});
    add(NamedColour::purple, {"kt", "kts", "css", "scss", "png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp",
                              "tiff", "icns", "ico"});
    add(NamedColour::teal, {"gradle", "cmake", "sh", "zsh", "bash"});
    add(NamedColour::red, {"keystore", "jks", "p8", "p12", "pem", "cer", "mobileprovision"});
    return built;
  }();
  return table;
}

}  // namespace

const char* fileTypeSymbol(std::string_view nameOrPath) {
  const auto& table = symbolTable();
  auto found = table.find(fileTypeKey(nameOrPath));
  return found == table.end() ? "doc" : found->second;
}

std::optional<NamedColour> fileTypeTintName(std::string_view nameOrPath) {
  const auto& table = tintTable();
  auto found = table.find(fileTypeKey(nameOrPath));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

QColor fileTypeTint(std::string_view nameOrPath) {
  auto name = fileTypeTintName(nameOrPath);
  if (!name) return secondaryTextColour();
  QColor colour = namedColour(*name);
  colour.setAlphaF(0.85f);
  return colour;
}

QString gitStateLetter(GitFileChange::Kind kind) {
  switch (kind) {
    case GitFileChange::Kind::modified: return QStringLiteral("M");
    case GitFileChange::Kind::added: return QStringLiteral("A");
    case GitFileChange::Kind::deleted: return QStringLiteral("D");
    case GitFileChange::Kind::renamed: return QStringLiteral("R");
    case GitFileChange::Kind::copied: return QStringLiteral("C");
    case GitFileChange::Kind::typeChanged: return QStringLiteral("T");
    case GitFileChange::Kind::untracked: return QStringLiteral("?");
    case GitFileChange::Kind::conflicted: return QStringLiteral("!");
  }
  return {};
}

std::optional<NamedColour> gitStateColourName(GitFileChange::Kind kind) {
  switch (kind) {
    case GitFileChange::Kind::modified: return NamedColour::orange;
    case GitFileChange::Kind::added: return NamedColour::green;
    case GitFileChange::Kind::deleted: return NamedColour::red;
    case GitFileChange::Kind::renamed: return NamedColour::blue;
    case GitFileChange::Kind::copied: return NamedColour::teal;
    case GitFileChange::Kind::typeChanged: return NamedColour::purple;
    case GitFileChange::Kind::untracked: return std::nullopt;
    case GitFileChange::Kind::conflicted: return NamedColour::red;
  }
  return std::nullopt;
}

QColor gitStateColour(GitFileChange::Kind kind) {
  auto name = gitStateColourName(kind);
  return name ? namedColour(*name) : secondaryTextColour();
}

std::string gitStateName(GitFileChange::Kind kind) {
  switch (kind) {
    case GitFileChange::Kind::modified: return TW_L("modified", "Git file change kind");
    case GitFileChange::Kind::added: return TW_L("added", "Git file change kind");
    case GitFileChange::Kind::deleted: return TW_L("deleted", "Git file change kind");
    case GitFileChange::Kind::renamed: return TW_L("renamed", "Git file change kind");
    case GitFileChange::Kind::copied: return TW_L("copied", "Git file change kind");
    case GitFileChange::Kind::typeChanged: return TW_L("type changed", "Git file change kind");
    case GitFileChange::Kind::untracked: return TW_L("untracked", "Git file change kind");
    case GitFileChange::Kind::conflicted: return TW_L("conflicted", "Git file change kind");
  }
  return {};
}

QColor secondaryTextColour() { return QApplication::palette().color(QPalette::PlaceholderText); }

QColor tertiaryTextColour() {
  QColor colour = QApplication::palette().color(QPalette::WindowText);
  colour.setAlphaF(0.35f);
  return colour;
}

}  // namespace tw
