#pragma once
// Copies the reference pictures a user or an agent gives for a store-image slot into a fresh
// folder inside the project, where Codex can read them, each under a safe numbered name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct CodexReferenceImages {
  CodexReferenceImages() = delete;

  static constexpr std::size_t maxFiles = 24;
  static constexpr std::size_t maxBytes = 26214400;  // 25 MiB
  static const std::vector<std::string>& allowedExtensions();  // ".png", ".jpg", ".jpeg", ".webp"

  struct Upload {
    std::optional<std::string> filename{};  // as it came, possibly with folders in front
    std::string data{};
  };

  struct StagedImage {
    std::string filename{};
    std::string path{};
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;
    bool operator==(const StagedImage&) const = default;
    // Exactly "filename", "path", "width", "height" and "bytes".
    JSONValue toJSON() const;
    static StagedImage fromJSON(const JSONValue& value);
  };

  struct StagingResult {
    std::filesystem::path root{};
    std::vector<StagedImage> files{};
    bool operator==(const StagingResult&) const = default;
  };

  class StagingError : public std::runtime_error {
   public:
    enum class Kind { tooManyFiles, emptyFile, fileTooLarge, notAnImage, unsupportedImageType };
    static StagingError tooManyFiles(std::size_t max);
    static StagingError emptyFile(std::string name);
    static StagingError fileTooLarge(std::string name);
    static StagingError notAnImage(std::string name);
    static StagingError unsupportedImageType(std::string name);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    bool operator==(const StagingError& other) const { return kind_ == other.kind_ && name_ == other.name_; }

   private:
    StagingError(Kind kind, std::string name, const std::string& message)
        : std::runtime_error(message), kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::string name_{};  // the upload's name, or the maximum for tooManyFiles
  };

  // <project>/.tovrik/codex-image-inputs
  static std::filesystem::path root(const std::filesystem::path& projectRoot);
  // "NN_" + the cleaned stem of `givenName` (its own extension dropped) + `extension`.
  static std::string stagedFileName(std::size_t index, std::string_view givenName, std::string_view extension);
  // The extension of a name, dot included; empty when it has none.
  static std::string extensionOf(std::string_view name);

  // Writes the uploads, in order, into root/<milliseconds of `now`>/. Throws StagingError,
  // TWError::pathEscapes or the write's error; copies of earlier uploads stay.
  static StagingResult stage(const std::vector<Upload>& uploads, const std::filesystem::path& projectRoot,
                             std::chrono::system_clock::time_point now);
};

}  // namespace tw
