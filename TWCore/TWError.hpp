#pragma once
#include <exception>
#include <utility>
#include <string>

namespace tw {

// The error of the core and of many services above it. what() is the text users see.
class TWError : public std::exception {
 public:
  enum class Kind { pathEscapes, invalidAppID, appNotFound, notConfigured, alreadyRunning, ioFailed };

  static TWError pathEscapes(std::string detail);
  static TWError invalidAppID(std::string appID);
  static TWError appNotFound(std::string appID);
  static TWError notConfigured(std::string hint);
  static TWError alreadyRunning(int pid);
  static TWError ioFailed(std::string message);

  Kind kind() const { return kind_; }
  // The text payload (detail, identifier, hint or message); empty for alreadyRunning.
  const std::string& detail() const { return detail_; }
  // The running instance's process id; 0 for every other case.
  int pid() const { return pid_; }

  const char* what() const noexcept override { return description_.c_str(); }
  const std::string& description() const { return description_; }

  // Same case and equal payload; the (localized) description plays no part.
  bool operator==(const TWError& other) const {
    return kind_ == other.kind_ && detail_ == other.detail_ && pid_ == other.pid_;
  }

 private:
  TWError(Kind kind, std::string detail, int pid);

  Kind kind_;
  std::string detail_;
  int pid_ = 0;
  std::string description_;
};

std::string toString(TWError::Kind kind);

// Why an outside integration (Google Play, App Store Connect, Google Cloud) cannot be used yet.
// It carries no wording of its own: whoever shows it words the message.
class IntegrationGate : public std::exception {
 public:
  enum class Kind { needsReauth, needsApiEnabled, notConfigured, needsBucketGrant };

  static IntegrationGate needsReauth(std::string detail) { return {Kind::needsReauth, std::move(detail)}; }
  static IntegrationGate needsApiEnabled(std::string url) { return {Kind::needsApiEnabled, std::move(url)}; }
  static IntegrationGate notConfigured(std::string hint) { return {Kind::notConfigured, std::move(hint)}; }
  static IntegrationGate needsBucketGrant() { return {Kind::needsBucketGrant, {}}; }

  Kind kind() const { return kind_; }
  // detail (needsReauth), url (needsApiEnabled), hint (notConfigured); empty for needsBucketGrant.
  const std::string& payload() const { return payload_; }

  // The case name, for logs only.
  const char* what() const noexcept override;

  bool operator==(const IntegrationGate& other) const {
    return kind_ == other.kind_ && payload_ == other.payload_;
  }

 private:
  IntegrationGate(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::string payload_;
};

std::string toString(IntegrationGate::Kind kind);

}  // namespace tw
