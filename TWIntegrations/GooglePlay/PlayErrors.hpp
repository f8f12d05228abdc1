#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A Play Developer API answer outside 200-299, or a request that could not be formed (status 0),
// or an opened edit without an id (status 502). what() is the text form shown and logged:
// "HTTP <status>: [<context>: ]<message read from the body, else its first 200 characters>".
class PlayHTTPError : public std::exception {
 public:
  PlayHTTPError(std::int64_t status, std::string body, std::optional<std::string> context = std::nullopt);

  std::int64_t status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::optional<std::string>& context() const { return context_; }
  const std::string& textForm() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  // The same status and body with another context.
  PlayHTTPError withContext(std::string context) const { return {status_, body_, std::move(context)}; }
  // A response's bytes as the error's body: the text, or "<non-utf8>".
  static std::string bodyText(std::string_view bytes);

  bool operator==(const PlayHTTPError& other) const {
    return status_ == other.status_ && body_ == other.body_ && context_ == other.context_;
  }

 private:
  std::int64_t status_;
  std::string body_;
  std::optional<std::string> context_;
  std::string text_;
};

// Google Play answered 404 for the package: it is not (yet) an app on Play.
class PlayPackageNotRegistered : public std::exception {
 public:
  explicit PlayPackageNotRegistered(std::string packageName);

  const std::string& packageName() const { return packageName_; }
  const char* what() const noexcept override { return text_.c_str(); }
  bool operator==(const PlayPackageNotRegistered& other) const { return packageName_ == other.packageName_; }

 private:
  std::string packageName_;
  std::string text_;
};

// A write operation could not run (no service-account key) or an image listing failed.
class PlayWriteError : public std::exception {
 public:
  explicit PlayWriteError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const PlayWriteError& other) const { return message_ == other.message_; }

 private:
  std::string message_;
};

// A listing push named a field the Play listing does not have.
class PlayListingFieldError : public std::exception {
 public:
  explicit PlayListingFieldError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const PlayListingFieldError& other) const { return message_ == other.message_; }

 private:
  std::string message_;
};

}  // namespace tw
