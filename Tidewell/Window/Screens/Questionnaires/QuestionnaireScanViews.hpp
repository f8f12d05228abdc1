#pragma once
// Small pieces the three questionnaire forms share: the detected data-safety category row, the two
// scan placeholders, and the forms' common frame (title bar, badges, close button, body, footer).
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "TWDomain/Questionnaires/SDKDetector.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

class QHBoxLayout;
class QVBoxLayout;
class QAbstractButton;
class QPushButton;

namespace tw {

QWidget* makeCategoryRow(const DetectedCategory& category, QWidget* parent);
QWidget* makeDataSafetyScanSkeleton(QWidget* parent);
QWidget* makeExportComplianceScanSkeleton(QWidget* parent);
// A notice of one colour: the text on a tinted panel, selectable.
QWidget* makeColouredNotice(const std::string& text, const QColor& colour, const char* objectName, QWidget* parent);

// The frame of a questionnaire form: it asks its presenter to close (Escape, the header close and
// the footer Close) unless a running step locks it.
class QuestionnaireFormFrame : public QDialog {
 public:
  QuestionnaireFormFrame(std::function<void()> onClose, QWidget* parent);

  QHBoxLayout* badges() const { return badges_; }
  QVBoxLayout* body() const { return body_; }
  QHBoxLayout* footer() const { return footer_; }
  QAbstractButton* headerClose() const { return headerClose_; }

 protected:
  void buildFrame(const std::string& title, const std::string& subtitle, const char* symbol, QColor tint);
  // True while closing must wait (a save, a submit).
  virtual bool closeLocked() const { return false; }
  void reject() override;
  void clearBody();
  void clearBadges();

 private:
  std::function<void()> onClose_;
  QHBoxLayout* badges_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QHBoxLayout* footer_ = nullptr;
  QAbstractButton* headerClose_ = nullptr;
};

// "Deterministic": the word with its first letter upper-cased.
std::string deterministicWord();
QPushButton* formButton(const std::string& text, const char* symbol, const char* objectName,
                        std::optional<Theme::ButtonKind> kind, QWidget* parent);

}  // namespace tw
