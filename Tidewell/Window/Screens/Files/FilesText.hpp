#pragma once
// Small path and text helpers the Files tab's files share (one definition for the whole folder,
// which is compiled in batches).
#include <QFrame>
#include <QString>

#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::FilesText {

inline QString qt(const std::string& value) { return QString::fromStdString(value); }

// Spaces and tabs trimmed from both ends; line breaks stay.
inline std::string trimmedBlanks(const std::string& value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

inline std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The extension of the last component, lower-cased; none for "Makefile" or ".env".
inline std::string lowerExtension(const std::string& path) {
  const auto name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  auto extension = name.substr(dot + 1);
  for (auto& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return extension;
}

// The path under the project folder, or its last component when it lies elsewhere.
inline std::string relativeToRoot(const std::string& path, const std::string& root) {
  if (path.starts_with(root + "/")) return path.substr(root.size() + 1);
  return lastComponent(path);
}

inline bool equalsIgnoringASCIICase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline QFrame* makeDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

}  // namespace tw::FilesText
