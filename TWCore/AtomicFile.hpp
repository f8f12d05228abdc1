#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class JSONValue;

// Whole-file writes that a reader, a crash or a power cut never sees half done: a fresh
// temporary file beside the target, flushed, renamed over it, then the folder flushed.
struct AtomicFile {
  // An existing target keeps its permission bits; a new one gets 0666 less the umask; a given
  // mode is applied exactly. Throws TWError::ioFailed ("create failed: ...", "chmod failed: ...",
  // "rename failed: ...") or std::system_error / std::filesystem::filesystem_error for the other
  // steps. The target is untouched unless the call succeeds, and no temporary file survives.
  static void writeData(std::string_view bytes, const std::filesystem::path& target,
                        std::optional<mode_t> mode = std::nullopt);
  static void write(std::string_view bytes, const std::filesystem::path& target,
                    std::optional<mode_t> mode = std::nullopt);
  // The text's UTF-8 bytes as they are: no byte-order mark, no added line end.
  static void writeString(std::string_view text, const std::filesystem::path& target,
                          std::optional<mode_t> mode = std::nullopt);

  // The form of the application's JSON files: pretty, two-space indent, `"key" : value`, keys
  // ascending, "/" unescaped.
  static std::string encodeJSON(const JSONValue& value);

  // ".tmp_" + a random upper-case UUID.
  static std::string temporaryName();
};

}  // namespace tw
