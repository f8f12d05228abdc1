#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tw {

// One staged file and the project file it replaces or creates.
struct CopyPair {
  std::filesystem::path source;
  std::filesystem::path target;
  bool operator==(const CopyPair&) const = default;
};

// What a pull plan decided: the copies, in order, and a note for each target it left alone.
struct CopyPlan {
  std::vector<CopyPair> copies;
  std::vector<std::string> notes;
  bool operator==(const CopyPlan&) const = default;

  void append(CopyPlan other) {
    copies.insert(copies.end(), other.copies.begin(), other.copies.end());
    notes.insert(notes.end(), other.notes.begin(), other.notes.end());
  }
};

}  // namespace tw
