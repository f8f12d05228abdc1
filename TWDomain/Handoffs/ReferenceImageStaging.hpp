#pragma once
// Stages the reference images of an image hand-off: the files each {label, slot, paths} group
// names are read (regular files only, never past the size limit) and copied into a fresh folder
// per group under the project's codex-image-inputs folder.
#include <chrono>
#include <filesystem>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct ReferenceImageStaging {
  ReferenceImageStaging() = delete;

  // The staged summary: {"kind": "gpt-image2"}, with "references": [{slot, label, files}] when
  // any path was given. Relative paths are taken from the project folder. Throws bad_input
  // (field "params.referenceImages") for unreadable files or an image the copier refuses; the
  // folders made by the call are then removed.
  static JSONValue stage(const JSONValue* referenceImages, const std::filesystem::path& projectRoot,
                         std::chrono::system_clock::time_point now);
};

}  // namespace tw
