#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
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
  // mode is applied exactly. Under the private folder (keepPrivateUnder) the file gets 0600, or
  // the owner's bits of a given mode, and the folders made for it 0700. Throws TWError::ioFailed ("create failed: ...", "chmod failed: ...",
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
  static bool isTemporaryName(std::string_view name);

  // From now on nothing written under `folder` is open to other users, whatever the umask or
  // the mode an older file had. Replaces the folder set before; nothing means no such folder.
  static void keepPrivateUnder(std::optional<std::filesystem::path> folder);

  // Removes what interrupted writes left under `folder` and its sub-folders: regular files named
  // like temporaryName() last modified more than `maxAge` before `now`. Links are neither
  // followed nor removed. Returns how many were removed; a removal that fails is logged and skipped.
  static std::size_t removeOrphanTemporaries(const std::filesystem::path& folder,
                                             std::chrono::system_clock::time_point now,
                                             std::chrono::seconds maxAge);
  // The same for the files directly in `folder` only. Every successful write runs it on the
  // target's folder with `orphanAge` (at most once a minute per folder and process), so what a
  // killed writer left in a project folder goes when the application next writes there.
  static std::size_t removeOwnOrphanTemporaries(const std::filesystem::path& folder,
                                                std::chrono::system_clock::time_point now,
                                                std::chrono::seconds maxAge);
  // Younger temporary files may belong to a write still under way.
  static constexpr std::chrono::seconds orphanAge{60};
};

}  // namespace tw
