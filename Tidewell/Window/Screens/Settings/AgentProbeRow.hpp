#pragma once
#include <QWidget>

#include <string>

#include "TWDomain/Doctor/DoctorReport.hpp"

namespace tw {

// One agent-access check: its status icon, label, detail and, when it knows one, the command that
// fixes it with a copy button.
class AgentProbeRow final : public QWidget {
 public:
  explicit AgentProbeRow(const DoctorProbe& probe, QWidget* parent = nullptr);

  // The symbol and the word read out for a status; unknown statuses (any other case included)
  // read as themselves.
  static const char* symbolFor(const std::string& status);
  static QString spokenWord(const std::string& status);
};

// A caption over a shell command in a panel, with a button that copies the command unchanged.
class CommandRow final : public QWidget {
 public:
  CommandRow(const QString& title, const std::string& command, const QString& axid, QWidget* parent = nullptr);
};

// The stand-in row shown until the first check has finished; `index` varies the bar widths.
class AgentProbeRowSkeleton final : public QWidget {
 public:
  explicit AgentProbeRowSkeleton(int index, QWidget* parent = nullptr);
  static int firstBarWidth(int index);
  static double secondBarFraction(int index);
};

}  // namespace tw
