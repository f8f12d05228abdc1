#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// The raw result of one App Store Connect request: the status and the body exactly as received.
struct ASCResponse {
  std::int64_t status = 0;
  std::string data;

  bool operator==(const ASCResponse&) const = default;
};

// One name=value pair of a request's query; a query keeps its items in order.
struct ASCQueryItem {
  std::string name;
  std::string value;

  bool operator==(const ASCQueryItem&) const = default;
};
using ASCQuery = std::vector<ASCQueryItem>;

// A failed App Store Connect request: "ASC HTTP <status>[: <detail>]". Status 0 means no request
// could be formed.
class ASCHTTPError : public std::exception {
 public:
  ASCHTTPError(std::int64_t status, std::string detail);

  std::int64_t status() const { return status_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return description_.c_str(); }
  const std::string& description() const { return description_; }

  bool operator==(const ASCHTTPError& other) const { return status_ == other.status_ && detail_ == other.detail_; }

 private:
  std::int64_t status_;
  std::string detail_;
  std::string description_;
};

// Readable messages from App Store Connect's JSON:API error documents.
struct ASCErrorDetail {
  ASCErrorDetail() = delete;

  static constexpr std::size_t maxCharacters = 400;

  // The first error's "title: detail", else the object again as compact JSON, else the body as
  // text; at most 400 characters in the two fallbacks.
  static std::string fromBody(std::string_view body);
  static std::string fromObject(const JSONValue::Object& object);
  // The first error's message only; nothing when there is none.
  static std::optional<std::string> parse(std::string_view text);
  static std::string fromText(std::string_view text);
};

}  // namespace tw
