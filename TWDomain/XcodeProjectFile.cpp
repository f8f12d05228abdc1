#include "TWDomain/XcodeProjectFile.hpp"

#include <cctype>

#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

// Real project files nest a handful of levels; anything deeper is not one.
constexpr int maxPlistDepth = 64;

class OldStylePlistParser {
 public:
  explicit OldStylePlistParser(std::string_view text) : text_(text) {}

  std::optional<JSONValue> document() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    auto value = parseValue(0);
    if (!value) return std::nullopt;
    skipBlanks();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  static bool isBareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-' || c == '+';
  }

  void skipBlanks() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (text_.substr(at_, 2) == "//") {
        std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else {
        return;
      }
    }
  }

  bool take(char expected) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == expected) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<JSONValue> parseValue(int depth) {
    if (depth > maxPlistDepth) return std::nullopt;
    skipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    switch (text_[at_]) {
      case '{': return parseDictionary(depth);
      case '(': return parseArray(depth);
      case '<': return parseData();
      default: {
        auto text = parseString();
        if (!text) return std::nullopt;
        return JSONValue(std::move(*text));
      }
    }
  }

  std::optional<JSONValue> parseDictionary(int depth) {
    ++at_;
    JSONValue::Object object;
    while (!take('}')) {
      auto key = parseString();
      if (!key || !take('=')) return std::nullopt;
      auto value = parseValue(depth + 1);
      if (!value || !take(';')) return std::nullopt;
      object.insert_or_assign(std::move(*key), std::move(*value));
    }
    return JSONValue(std::move(object));
  }

  std::optional<JSONValue> parseArray(int depth) {
    ++at_;
    JSONValue::Array array;
    while (!take(')')) {
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
      if (!take(',')) {
        if (!take(')')) return std::nullopt;
        break;
      }
    }
    return JSONValue(std::move(array));
  }

  // Binary data has no use here; it is kept as its hex text.
  std::optional<JSONValue> parseData() {
    std::size_t end = text_.find('>', at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string hex(text_.substr(at_ + 1, end - at_ - 1));
    at_ = end + 1;
    return JSONValue(std::move(hex));
  }

  std::optional<std::string> parseString() {
    skipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    if (text_[at_] == '"' || text_[at_] == '\'') return parseQuoted(text_[at_]);
    std::size_t start = at_;
    while (at_ < text_.size() && isBareCharacter(text_[at_])) ++at_;
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  std::optional<std::string> parseQuoted(char quote) {
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == quote) return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      char escaped = text_[at_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U': appendUnicodeEscape(out); break;
        default: out += escaped; break;
      }
    }
    return std::nullopt;
  }

  void appendUnicodeEscape(std::string& out) {
    unsigned code = 0;
    int digits = 0;
    while (digits < 4 && at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
      char c = text_[at_++];
      code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

const JSONValue::Object noProjectObjects;

}  // namespace

XcodeProjectFile::XcodeProjectFile(JSONValue root) : root_(std::move(root)) {
  for (const auto& [id, value] : objects()) {
    const auto* group = value.objectValue();
    if (!group) continue;
    auto isa = text(*group, "isa");
    if (isa != "PBXGroup" && isa != "PBXVariantGroup" && isa != "XCVersionGroup") continue;
    for (const std::string& child : ids(*group, "children")) parents_.emplace(child, id);
  }
}

std::optional<XcodeProjectFile> XcodeProjectFile::parse(std::string_view text) {
  auto document = OldStylePlistParser(text).document();
  if (!document || !document->objectValue()) return std::nullopt;
  const JSONValue* objects = (*document)["objects"];
  if (!objects || !objects->objectValue()) return std::nullopt;
  return XcodeProjectFile(std::move(*document));
}

std::optional<XcodeProjectFile> XcodeProjectFile::read(const Path& pbxproj) {
  auto text = ProjectText::readText(pbxproj);
  if (!text) return std::nullopt;
  return parse(*text);
}

const JSONValue::Object& XcodeProjectFile::objects() const {
  const JSONValue* objects = root_["objects"];
  return objects && objects->objectValue() ? *objects->objectValue() : noProjectObjects;
}

const JSONValue::Object* XcodeProjectFile::object(std::string_view id) const {
  const auto& all = objects();
  auto found = all.find(id);
  return found == all.end() ? nullptr : found->second.objectValue();
}

std::optional<std::string> XcodeProjectFile::text(const JSONValue::Object& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return found->second.stringValue();
}

std::vector<std::string> XcodeProjectFile::ids(const JSONValue::Object& object, std::string_view key) {
  std::vector<std::string> out;
  auto found = object.find(key);
  if (found == object.end() || !found->second.arrayValue()) return out;
  for (const JSONValue& element : *found->second.arrayValue())
    if (const std::string* id = element.stringPointer()) out.push_back(*id);
  return out;
}

const JSONValue::Object* XcodeProjectFile::rootProject() const {
  auto id = root_.objectValue() ? text(*root_.objectValue(), "rootObject") : std::nullopt;
  return id ? object(*id) : nullptr;
}

const JSONValue::Object* XcodeProjectFile::runnerTarget() const {
  std::vector<std::string> targetIds;
  if (const auto* project = rootProject()) targetIds = ids(*project, "targets");
  if (targetIds.empty())
    for (const auto& [id, value] : objects())
      if (value.objectValue() && text(*value.objectValue(), "isa") == "PBXNativeTarget") targetIds.push_back(id);
  const JSONValue::Object* firstApplication = nullptr;
  for (const std::string& id : targetIds) {
    const auto* target = object(id);
    if (!target || text(*target, "isa") != "PBXNativeTarget") continue;
    if (text(*target, "name") == "Runner") return target;
    if (!firstApplication && text(*target, "productType") == "com.apple.product-type.application")
      firstApplication = target;
  }
  return firstApplication;
}

std::vector<const JSONValue::Object*> XcodeProjectFile::configurations(const JSONValue::Object& owner) const {
  std::vector<const JSONValue::Object*> out;
  auto listId = text(owner, "buildConfigurationList");
  const auto* list = listId ? object(*listId) : nullptr;
  if (!list) return out;
  for (const std::string& id : ids(*list, "buildConfigurations"))
    if (const auto* configuration = object(id); configuration && text(*configuration, "isa") == "XCBuildConfiguration")
      out.push_back(configuration);
  return out;
}

std::optional<XcodeProjectFile::Path> XcodeProjectFile::fileReferencePath(std::string_view id) const {
  Path relative;
  std::string current(id);
  // A group chain longer than the objects there are is a cycle.
  for (std::size_t steps = 0; steps <= objects().size(); ++steps) {
    const auto* item = object(current);
    if (!item) return std::nullopt;
    std::string tree = text(*item, "sourceTree").value_or("<group>");
    if (auto path = text(*item, "path"); path && !path->empty())
      relative = relative.empty() ? Path(*path) : Path(*path) / relative;
    if (tree == "SOURCE_ROOT") return relative;
    if (tree == "<absolute>") return relative.is_absolute() ? std::optional<Path>(relative) : std::nullopt;
    if (tree != "<group>") return std::nullopt;
    auto parent = parents_.find(current);
    // The main group has no parent; its members lie relative to the project's folder.
    if (parent == parents_.end()) return relative;
    current = parent->second;
  }
  return std::nullopt;
}

}  // namespace tw
