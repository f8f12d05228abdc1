#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// One listing field as read from or written to its file.
struct MetadataField {
  std::string content;  // exactly as stored, trailing line breaks included
  std::int64_t charLen = 0;
  std::int64_t byteLen = 0;
  std::int64_t limit = 0;
  std::string hash;  // lower-case hex SHA-256 of `content`
  std::vector<std::string> warnings;

  bool operator==(const MetadataField&) const = default;

  // Exactly the six keys content, charLen, byteLen, limit, hash, warnings; all are required when
  // reading (JSONDecodeError otherwise).
  JSONValue toJSON() const;
  static MetadataField fromJSON(const JSONValue& json);

  // The length limits apply to: Unicode scalars once trailing CR and LF are dropped.
  static std::int64_t charCount(std::string_view text);

  // What stands in for a secret's text (the review demo password) in agent, log and transcript
  // output.
  static constexpr std::string_view maskedContent = "(redacted)";
  // A copy fit for output: the text masked, measures and hash kept so a writer can still pass
  // the hash back.
  MetadataField masked() const;
};

}  // namespace tw
