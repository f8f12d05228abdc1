#pragma once
#include <string>

namespace tw {

// One classified line of a unified diff, as the Git tab's diff loader parses it.
enum class DiffLineKind { addition, removal, hunk, meta, context };

struct DiffLine {
  DiffLineKind kind = DiffLineKind::context;
  std::string text;  // UTF-8, without its line feed
  bool operator==(const DiffLine&) const = default;
};

}  // namespace tw
