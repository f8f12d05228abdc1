#include "Tidewell/Window/Kit/Insight/NeedsBucketGrantView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

QWidget* makeNeedsBucketGrantView(const std::optional<std::string>& detail, QWidget* parent) {
  auto* actions = new QWidget();
  auto* column = new QVBoxLayout(actions);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The instructions are the window's own text; only the role name is bold.
  auto* instructions = new QLabel(
      QString::fromStdString(localized("Open Play Console → Download reports → Configure access, then add your service "
                                       "account with role "))
              .toHtmlEscaped() +
          QStringLiteral("<b>") + QString::fromStdString(localized("Storage Object Viewer")).toHtmlEscaped() +
          QStringLiteral("</b>") +
          QString::fromStdString(localized(". IAM propagation takes 1–2 minutes.")).toHtmlEscaped(),
      actions);
  instructions->setObjectName(QStringLiteral("bucket-grant-instructions"));
  instructions->setTextFormat(Qt::RichText);
  instructions->setWordWrap(true);
  instructions->setFont(Theme::calloutFont());
  instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(instructions);
  if (detail) {
    auto* explanation = new PlainLabel(QString::fromStdString(*detail), actions);
    explanation->setObjectName(QStringLiteral("bucket-grant-detail"));
    explanation->setFont(Theme::captionFont());
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::tertiaryText().name(QColor::HexArgb)));
    column->addWidget(explanation);
  }
  auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                  localized("Bulk-report bucket needs read access"), std::nullopt, actions, parent);
  notice->setObjectName(QStringLiteral("needs-bucket-grant"));
  return notice;
}

}  // namespace tw
