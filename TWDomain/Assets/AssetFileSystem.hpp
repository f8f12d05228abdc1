#pragma once
// File helpers shared by the asset store's operations.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tw::assetfs {

// The bytes of a regular file, opened without following a final symbolic link and refused above
// `maxBytes` (decided before reading, so a FIFO or a huge file never blocks or floods us).
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::int64_t maxBytes);
// The same, throwing std::system_error with the reason.
std::string readRegularFileOrThrow(const std::filesystem::path& file, std::int64_t maxBytes);
// Renames without ever replacing an existing entry (renameat2 RENAME_NOREPLACE). Throws
// std::filesystem::filesystem_error, EEXIST when the target exists.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
bool tryMoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether anything (file, folder, dangling link) exists at the path.
bool entryExists(const std::filesystem::path& path);
// `candidate` resolved inside `root`, or AssetError badRequest "path escapes allowed root".
std::filesystem::path contained(const std::filesystem::path& root, const std::filesystem::path& candidate);

}  // namespace tw::assetfs
