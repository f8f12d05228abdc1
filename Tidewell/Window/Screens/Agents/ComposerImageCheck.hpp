#pragma once
// Whether a picked file may go to the agent as an image: a regular file of at most 5 MB whose
// first bytes are those of a PNG, JPEG, GIF or WebP image. Reads the file: call it off the GUI
// thread.
#include <cstdint>
#include <optional>
#include <string>

namespace tw::ComposerImageCheck {

constexpr std::int64_t maxBytes = 5 * 1024 * 1024;

// None when the file is fine; otherwise why it is refused.
std::optional<std::string> refusal(const std::string& path);

}  // namespace tw::ComposerImageCheck
