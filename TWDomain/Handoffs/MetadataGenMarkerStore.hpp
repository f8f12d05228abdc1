#pragma once
// The done marker a listing-generation skill writes once every listing file of one platform,
// locale and scope is on disk: <project>/.tovrik/metadata-gen/<platform>/<locale>/<scope>.done.
// The skill writes it; the application only validates names, reads and removes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct MetadataGenMarker {
  std::optional<std::string> writtenAt;
  std::optional<std::string> skill;
  std::vector<std::string> fields;
  std::int64_t bytes = 0;
  bool operator==(const MetadataGenMarker&) const = default;
  JSONValue toJSON() const;
};

class MetadataGenMarkerError : public std::runtime_error {
 public:
  enum class Case { invalidPlatform, invalidLocale, invalidScope };
  MetadataGenMarkerError(Case which, const std::string& text);
  Case which;
};

struct MetadataGenMarkerStore {
  // A marker is a few hundred bytes; anything bigger is not one.
  static constexpr std::size_t maxMarkerBytes = 256 * 1024;

  static void validate(std::string_view platform, std::string_view locale, std::string_view scope);
  static bool isValidLocale(std::string_view locale);
  static std::string relativePath(std::string_view platform, std::string_view locale, std::string_view scope);
  // Validates; throws TWError::pathEscapes when the location resolves outside the project.
  static std::filesystem::path markerURL(const std::filesystem::path& projectRoot, std::string_view platform,
                                         std::string_view locale, std::string_view scope);
  static std::filesystem::path directory(const std::filesystem::path& projectRoot, std::string_view platform,
                                         std::string_view locale);
  static void prepare(const std::filesystem::path& projectRoot, std::string_view platform, std::string_view locale,
                      std::string_view scope);
  static std::optional<MetadataGenMarker> read(const std::filesystem::path& projectRoot, std::string_view platform,
                                               std::string_view locale, std::string_view scope);
  static void clear(const std::filesystem::path& projectRoot, std::string_view platform, std::string_view locale,
                    std::string_view scope);
  // The marker's fields from its JSON text; none when it is not a JSON object.
  static std::optional<MetadataGenMarker> decode(std::string_view bytes);
};

}  // namespace tw
