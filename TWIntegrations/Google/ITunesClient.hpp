#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWIntegrations/Google/JSONDict.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class ITunesError : public std::exception {
 public:
  explicit ITunesError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const ITunesError& other) const { return message_ == other.message_; }

 private:
  std::string message_;
};

// Apple's public search and lookup service; no credentials. Results come back as the service's
// own objects, in its order. Stateless; never retries.
class ITunesClient {
 public:
  static constexpr std::string_view defaultBase = "https://itunes.apple.com";
  static constexpr std::chrono::seconds requestTimeout{20};

  // `base` is scheme and host without a trailing slash.
  explicit ITunesClient(std::shared_ptr<HTTPTransport> transport, std::string base = std::string(defaultBase));

  // Throw ITunesError or the transport's error.
  std::vector<JSONDict> search(const std::string& term, const std::string& country, std::int64_t limit) const;
  std::optional<JSONDict> lookup(const std::string& bundleId, const std::string& country) const;
  std::vector<JSONDict> lookupByIds(const std::vector<std::string>& ids, const std::string& country) const;

  std::shared_ptr<HTTPTransport> transport;

 private:
  enum class Encoding { strict, standard };
  std::vector<JSONDict> request(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items,
                                Encoding encoding) const;

  std::string base_;
};

}  // namespace tw
