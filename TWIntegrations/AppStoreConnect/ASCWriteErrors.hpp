#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tw {

// App Store Connect answered a write with an error status; its answer is handed on unchanged.
// what(): "<reason> (<status>): " and the first 200 characters of the answer.
class ASCWritePassthroughError : public std::exception {
 public:
  static constexpr std::size_t describedCharacters = 200;

  ASCWritePassthroughError(std::int64_t status, std::string reason, std::string ascResponse);

  std::int64_t status() const { return status_; }
  // "asc_patch_failed" or "asc_post_failed".
  const std::string& reason() const { return reason_; }
  const std::string& ascResponse() const { return ascResponse_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const ASCWritePassthroughError& other) const {
    return status_ == other.status_ && reason_ == other.reason_ && ascResponse_ == other.ascResponse_;
  }

 private:
  std::int64_t status_;
  std::string reason_;
  std::string ascResponse_;
  std::string description_;
};

// A write refused or impossible before App Store Connect is asked to change anything: 400 for a
// refusal on our side, 404 for a record the write needs that does not exist. what() is the detail.
class ASCPushGateError : public std::exception {
 public:
  ASCPushGateError(std::int64_t status, std::string detail) : status_(status), detail_(std::move(detail)) {}

  std::int64_t status() const { return status_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return detail_.c_str(); }

  bool operator==(const ASCPushGateError& other) const { return status_ == other.status_ && detail_ == other.detail_; }

 private:
  std::int64_t status_;
  std::string detail_;
};

// App Store Connect holds no app record for a bundle identifier.
class AscBundleIdNotRegistered : public std::exception {
 public:
  explicit AscBundleIdNotRegistered(std::string bundleId);

  const std::string& bundleId() const { return bundleId_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const AscBundleIdNotRegistered& other) const { return bundleId_ == other.bundleId_; }

 private:
  std::string bundleId_;
  std::string description_;
};

// The text kept of a refused write's answer: the body itself when it is a JSON object or array,
// else {"raw": <body text>}; a body that is not UTF-8 reads as "<non-utf8>".
std::string ascResponseText(std::string_view body);

// The user-facing details shared by the writes (localized; the English text is the key).
struct ASCWriteMessages {
  ASCWriteMessages() = delete;

  static constexpr std::string_view noKey = "no ASC API key configured";
  static std::string noApp(const std::string& bundleId);
  static std::string noEditableVersion();
  static std::string noLocalization(const std::string& locale);
  static std::string noScreenshotVersion(const std::string& bundleId);
  static std::string noAgeRatingDeclaration();
  static constexpr std::string_view emptyAgeRatingDeclarationId = "App Store Connect returned an empty ageRatingDeclaration id";
};

}  // namespace tw
