#pragma once
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tw {

class PrivacyPolicyModalModel;
class SegmentedPicker;

// The rendered policy page: the dry-run HTML with a style block that follows the window's
// appearance. It runs no script, loads nothing but inline data: images and opens links only in
// the browser, over https.
class PolicyPageView final : public QTextBrowser {
 public:
  // The style block put before every page.
  static const char* styleBlock();

  explicit PolicyPageView(QWidget* parent = nullptr);
  void showPage(const std::string& html);
  // Inline images only: the page never reaches a file or the network.
  QVariant loadResource(int type, const QUrl& name) override;
};

// The preview section of the privacy-policy modal: "HTML preview", "Edit markdown" and "Markdown
// source" over the model's policy.
class PolicyPreview final : public QWidget {
 public:
  enum class Tab { html, edit, source };

  PolicyPreview(std::shared_ptr<PrivacyPolicyModalModel> model, QWidget* parent = nullptr);

  Tab tab() const { return tab_; }
  void setTab(Tab tab);
  // Shows the model's state again.
  void refresh();

 private:
  std::shared_ptr<PrivacyPolicyModalModel> model_;
  Tab tab_ = Tab::html;
  SegmentedPicker* tabs_;
  QPushButton* reset_;
  QLabel* rerendering_;
  QStackedWidget* pages_;
  QWidget* htmlTab_;
  QWidget* notice_;
  PolicyPageView* page_;
  QWidget* skeleton_;
  QLabel* noPreview_;
  QPlainTextEdit* editor_;
  QPlainTextEdit* source_;
  std::string shownHtml_;
};

}  // namespace tw
