#pragma once
#include <exception>
#include <string>

namespace tw {

// The metadata store's error. what() is the user-facing description.
class MetadataError : public std::exception {
 public:
  enum class Kind { badRequest, notFound, conflict, overLimit, unreadable };

  static MetadataError badRequest(std::string message) { return {Kind::badRequest, std::move(message), {}, {}}; }
  static MetadataError notFound(std::string message) { return {Kind::notFound, std::move(message), {}, {}}; }
  static MetadataError overLimit(std::string message) { return {Kind::overLimit, std::move(message), {}, {}}; }
  static MetadataError unreadable(std::string message) { return {Kind::unreadable, std::move(message), {}, {}}; }
  // The hash and the whole text of the file as it now stands, for the caller to show or merge.
  static MetadataError conflict(std::string currentHash, std::string diskContent);

  Kind kind() const { return kind_; }
  // The message of every case but conflict (empty there).
  const std::string& message() const { return message_; }
  const std::string& currentHash() const { return currentHash_; }
  const std::string& diskContent() const { return diskContent_; }

  const char* what() const noexcept override { return description_.c_str(); }
  const std::string& description() const { return description_; }

  bool operator==(const MetadataError& other) const {
    return kind_ == other.kind_ && message_ == other.message_ && currentHash_ == other.currentHash_ &&
           diskContent_ == other.diskContent_;
  }

 private:
  MetadataError(Kind kind, std::string message, std::string currentHash, std::string diskContent);

  Kind kind_;
  std::string message_;
  std::string currentHash_;
  std::string diskContent_;
  std::string description_;
};

std::string toString(MetadataError::Kind kind);

}  // namespace tw
