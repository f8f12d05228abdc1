#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// An Xcode project file (project.pbxproj) read as the old-style property list it is: dictionaries,
// arrays and strings, comments dropped. Judged from the text alone; never fails.
class XcodeProjectFile {
 public:
  using Path = std::filesystem::path;

  // Nothing when the text is not such a property list, nests deeper than a real project does, or
  // has no "objects" dictionary.
  static std::optional<XcodeProjectFile> parse(std::string_view text);
  static std::optional<XcodeProjectFile> read(const Path& pbxproj);

  // The object with that id, when it is a dictionary.
  const JSONValue::Object* object(std::string_view id) const;
  // A text member of a dictionary, or nothing.
  static std::optional<std::string> text(const JSONValue::Object& object, std::string_view key);
  // The ids an array member of a dictionary lists.
  static std::vector<std::string> ids(const JSONValue::Object& object, std::string_view key);

  // The app target the Flutter tool builds: the native target named "Runner", else the project's
  // first application target.
  const JSONValue::Object* runnerTarget() const;
  const JSONValue::Object* rootProject() const;
  // The build configurations a configuration list names, in its order.
  std::vector<const JSONValue::Object*> configurations(const JSONValue::Object& owner) const;
  // Where a file reference lies relative to the folder that holds the .xcodeproj (its groups'
  // paths joined); an absolute path for an absolute reference; nothing for other source trees.
  std::optional<Path> fileReferencePath(std::string_view id) const;

 private:
  explicit XcodeProjectFile(JSONValue root);
  const JSONValue::Object& objects() const;

  JSONValue root_;
  // Each group member's group, by id.
  std::map<std::string, std::string, std::less<>> parents_;
};

}  // namespace tw
