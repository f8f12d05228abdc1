#pragma once
// The two answers files at the root of a Flutter project: answers.json (Google Play) and
// ios-answers.json (App Store), read and written in the order-keeping JSON layout.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"

namespace tw {

// An answers-file failure with an HTTP-like status: 400 bad key, 409 exists, 422 cannot
// descend, 500 read, template and configuration failures.
class AnswersError : public std::exception {
 public:
  AnswersError(int status, std::string detail) : status(status), detail(std::move(detail)) {}
  const char* what() const noexcept override { return detail.c_str(); }
  int status;
  std::string detail;
};

struct ReviewMarker {
  std::string path;
  std::string reason;
  bool operator==(const ReviewMarker&) const = default;
};

namespace AnswersIO {

inline constexpr std::string_view androidFileName = "answers.json";
inline constexpr std::string_view iosFileName = "ios-answers.json";
// Answers files are hand-edited documents; anything larger is not one (the limit of every
// project JSON file).
inline constexpr std::size_t maxFileBytes = 32 * 1024 * 1024;

OrderedJSON readAndroid(const std::filesystem::path& folder);
// Completed from the default document; a completed document is written back once.
// The lock of one answers file, shared by every read-modify-write of it in this process (the iOS
// read writes back what it fills in, so it takes the lock too; hence recursive).
std::shared_ptr<std::recursive_mutex> fileLock(const std::filesystem::path& file);
OrderedJSON readIos(const std::filesystem::path& folder);
void write(const OrderedJSON& document, const std::filesystem::path& file);
void writeAndroid(const OrderedJSON& document, const std::filesystem::path& folder);
void writeIos(const OrderedJSON& document, const std::filesystem::path& folder);
bool androidAnswersExists(const std::filesystem::path& folder);
bool iosAnswersExists(const std::filesystem::path& folder);
std::optional<std::chrono::system_clock::time_point> androidModificationDate(const std::filesystem::path& folder);
std::optional<std::chrono::system_clock::time_point> iosModificationDate(const std::filesystem::path& folder);

std::vector<std::string> dottedKeySegments(std::string_view key);
const OrderedJSON* valueAtDottedKey(const OrderedJSON& document, std::string_view key);
OrderedJSON settingValueAtDottedKey(const OrderedJSON& document, const std::vector<std::string>& segments,
                                    OrderedJSON value);
void walkLeaves(const OrderedJSON& document, const std::function<void(const std::string&, const OrderedJSON&)>& visit);
std::vector<ReviewMarker> reviewMarkers(const OrderedJSON& document);

std::filesystem::path archetypeTemplateURL(const std::string& archetype, const std::optional<std::string>& scriptPath);
OrderedJSON initAndroidFromArchetype(const std::filesystem::path& folder, const std::string& archetype,
                                     const std::optional<std::string>& scriptPath, bool force);
OrderedJSON initIosFromArchetype(const std::filesystem::path& folder, const std::string& archetype, bool force);
// (completed document, whether anything was appended)
std::pair<OrderedJSON, bool> backfillIos(const OrderedJSON& document);
const OrderedJSON& defaultIosTemplate();

}  // namespace AnswersIO
}  // namespace tw
