#pragma once
// The playbook an agent follows for a person's first app, and the starter-template test.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw::FirstAppGuide {

struct Idea {
  std::string name;
  std::string title;
  std::string pitch;
  std::string say;
  bool operator==(const Idea&) const = default;
};

inline constexpr std::string_view promptName = "make_an_app";
inline constexpr std::string_view buildAppTask = "buildApp";
inline constexpr std::string_view starterMarker = "You have pushed the button this many times";

const std::vector<Idea>& ideas();
const std::vector<std::string>& rules();
const std::vector<std::string>& prompts();

JSONValue::Array steps(const std::optional<std::string>& appId);
JSONValue json(const std::optional<std::string>& appId);
std::string markdown();

// Whether lib/main.dart is still Flutter's counter app: false whenever it cannot be read.
bool isStarterTemplate(const std::filesystem::path& projectFolder);
bool isStarterSource(std::string_view text);
// "appId" first, the rest ascending.
void sortArgumentKeys(std::vector<std::string>& keys);

}  // namespace tw::FirstAppGuide
