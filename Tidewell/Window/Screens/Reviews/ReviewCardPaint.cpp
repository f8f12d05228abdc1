#include "Tidewell/Window/Screens/Reviews/ReviewCardPaint.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QPainter>
#include <QPainterPath>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardMetrics.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"

namespace tw::ReviewCardPaint {

namespace M = ReviewCardMetrics;
using Status = ReviewInboxModalModel::ReviewStatus;

namespace {

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

using reviews_ui::qs;

QColor primaryInk() { return Theme::isDarkAppearance() ? QColor(Qt::white) : QColor(Qt::black); }

// A rounded box with a caption inside, as the painted stand-in of a control.
void pill(QPainter& painter, const QRect& box, const QString& text, const QColor& fill, const QColor& ink) {
  QPainterPath path;
  path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(path, fill);
  painter.setPen(ink);
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

QColor statusColour(Status status) {
  switch (status) {
    case Status::approved: return Theme::toneColor(Theme::Tone::accent);
    case Status::ok: return Theme::toneColor(Theme::Tone::positive);
    case Status::error: return Theme::toneColor(Theme::Tone::critical);
    case Status::idle:
    case Status::skipped: return Theme::tertiaryText();
  }
  return Theme::tertiaryText();
}

QColor outlineColour(Status status) {
  if (status == Status::ok) return withAlpha(Theme::toneColor(Theme::Tone::positive), 0.6);
  if (status == Status::error) return withAlpha(Theme::toneColor(Theme::Tone::critical), 0.4);
  return withAlpha(Theme::secondaryText(), 0.25);
}

QColor chipOutline() { return withAlpha(Theme::secondaryText(), 0.3); }

QColor bodyFill() {
  QColor ink = Theme::isDarkAppearance() ? QColor(Qt::white) : QColor(Qt::black);
  return withAlpha(ink, 0.03);
}

void outline(QPainter& painter, const QRect& card, Status status) {
  QPainterPath path;
  path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.setPen(QPen(outlineColour(status), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

void card(QPainter& painter, const QRect& rect, const QFont& bodyFont, const ReviewInboxModalModel& model,
          const ReviewInboxItem& review) {
  const Status status = model.status(review.reviewId);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (status == Status::skipped) painter.setOpacity(0.55);
  const QRect inner = rect.adjusted(M::padding, M::padding, -M::padding, -M::padding);
  int y = inner.top();

  // Header: stars, author, language, status word.
  const QRect header(inner.left(), y, inner.width(), M::headerHeight);
  int x = header.left();
  painter.setFont(Theme::calloutFont());
  painter.setPen(Theme::tertiaryText());
  const QString stars = qs(ReviewCardText::stars(review.rating));
  painter.drawText(QRect(x, header.top(), 200, header.height()), Qt::AlignVCenter | Qt::AlignLeft, stars);
  x += painter.fontMetrics().horizontalAdvance(stars) + 8;
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  painter.setFont(strong);
  painter.setPen(primaryInk());
  const QString author = painter.fontMetrics().elidedText(qs(ReviewCardText::author(review.author)), Qt::ElideRight,
                                                          std::max(40, header.width() / 2));
  painter.drawText(QRect(x, header.top(), header.width(), header.height()), Qt::AlignVCenter | Qt::AlignLeft, author);
  x += painter.fontMetrics().horizontalAdvance(author) + 8;
  if (review.locale) {
    painter.setFont(Theme::captionFont());
    const QString locale = qs(*review.locale);
    const int width = painter.fontMetrics().horizontalAdvance(locale) + 12;
    const QRect chip(x, header.center().y() - 8, width, 16);
    painter.setPen(QPen(chipOutline(), 1));
    painter.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(Theme::tertiaryText());
    painter.drawText(chip, Qt::AlignCenter, locale);
  }
  painter.setFont(Theme::captionFont());
  painter.setPen(statusColour(status));
  painter.drawText(header, Qt::AlignVCenter | Qt::AlignRight, qs(ReviewCardText::statusWord(status)));
  y += M::headerHeight + M::spacing;

  // The review text, clipped to its block.
  const QString body = qs(review.body);
  const int bodyHeight = M::bodyHeight(body, bodyFont, rect.width());
  const QRect bodyBox(inner.left(), y, inner.width(), bodyHeight);
  painter.fillRect(bodyBox, bodyFill());
  painter.setFont(bodyFont);
  painter.setPen(primaryInk());
  painter.save();
  painter.setClipRect(bodyBox);
  painter.drawText(bodyBox.adjusted(M::bodyPadding, M::bodyPadding, -M::bodyPadding - 14, 0), Qt::TextWordWrap, body);
  painter.restore();
  y += bodyHeight + M::spacing;

  if (review.variations.empty()) {
    QFont italic = Theme::calloutFont();
    italic.setItalic(true);
    painter.setFont(italic);
    painter.setPen(Theme::tertiaryText());
    const auto phase = model.phase();
    const bool drafting = phase == ReviewInboxModalModel::Phase::injecting || phase == ReviewInboxModalModel::Phase::drafting;
    painter.drawText(QRect(inner.left(), y, inner.width(), M::noteHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     qs(drafting ? localized("Drafting variations…")
                                 : localized("No variations yet — click \"Generate drafts\".")));
    if (drafting) {
      y += M::noteHeight + M::spacing;
      const QColor fill = Theme::controlFill();
      for (int i = 0; i < 3; ++i) pill(painter, QRect(inner.left() + i * 64, y, 58, 18), {}, fill, fill);
      pill(painter, QRect(inner.left(), y + 26, inner.width(), 64), {}, fill, fill);
    }
    painter.restore();
    return;
  }

  // Variation segments, the reply, the counter and the buttons, as the live card draws them.
  painter.setFont(Theme::captionFont());
  const auto pick = model.picked().find(review.reviewId);
  for (std::size_t i = 0; i < review.variations.size(); ++i) {
    const bool chosen = pick != model.picked().end() && pick->second == static_cast<std::int64_t>(i);
    pill(painter, QRect(inner.left() + static_cast<int>(i) * 84, y, 80, M::pickerHeight),
         qs(localized("Variation ") + std::to_string(i + 1)), chosen ? Theme::controlRaisedFill() : Theme::controlFill(),
         chosen ? primaryInk() : Theme::secondaryText());
  }
  y += M::pickerHeight + M::spacing;
  const std::string reply = model.replyText(review.reviewId);
  const std::int64_t length = ReviewInboxModalModel::replyLength(reply);
  const QRect editor(inner.left(), y, inner.width(), M::editorHeight);
  painter.setPen(QPen(length > model.cap() ? Theme::toneColor(Theme::Tone::critical) : Theme::fieldBorder(), 1));
  painter.setBrush(Theme::fieldFill());
  painter.drawRoundedRect(QRectF(editor).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.setBrush(Qt::NoBrush);
  painter.setFont(Theme::calloutFont());
  painter.setPen(primaryInk());
  painter.save();
  painter.setClipRect(editor.adjusted(1, 1, -1, -1));
  painter.drawText(editor.adjusted(8, 6, -8, -6), Qt::TextWordWrap, qs(reply));
  painter.restore();
  y += M::editorHeight + M::spacing;

  const QRect actions(inner.left(), y, inner.width(), M::actionHeight);
  painter.setFont(Theme::captionFont());
  painter.setPen(length > model.cap() ? Theme::toneColor(Theme::Tone::critical) : Theme::tertiaryText());
  painter.drawText(actions, Qt::AlignVCenter | Qt::AlignLeft,
                   qs(ReviewCardText::counter(length, model.cap(), model.edits().count(review.reviewId) > 0)));
  std::vector<QString> buttons;
  if (status == Status::idle || status == Status::error) {
    buttons = {qs(localized("Skip")), qs(localized(status == Status::error ? "Approve again" : "Approve"))};
  } else if (status == Status::approved) {
    buttons = {qs(localized("Unapprove"))};
  } else if (status == Status::skipped) {
    buttons = {qs(localized("Unskip"))};
  }
  int right = actions.right();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    const int width = painter.fontMetrics().horizontalAdvance(*it) + 20;
    const bool primary = it == buttons.rbegin() && (status == Status::idle || status == Status::error);
    const bool enabled = !primary || !ReviewCardText::approveBlocked(model, review.reviewId);
    QColor fill = primary ? Theme::toneColor(Theme::Tone::accent) : Theme::controlFill();
    if (!enabled) fill = withAlpha(fill, 0.4);
    pill(painter, QRect(right - width + 1, actions.top() + 2, width, actions.height() - 4), *it, fill,
         primary ? QColor(Qt::white) : Theme::secondaryText());
    right -= width + 8;
  }
  if (status == Status::error) {
    if (const auto error = model.submitErrors().find(review.reviewId); error != model.submitErrors().end()) {
      painter.setPen(Theme::toneColor(Theme::Tone::critical));
      const int counterWidth = 110;
      painter.drawText(QRect(actions.left() + counterWidth, actions.top(), std::max(0, right - actions.left() - counterWidth), actions.height()),
                       Qt::AlignVCenter | Qt::AlignRight,
                       painter.fontMetrics().elidedText(qs(error->second), Qt::ElideRight,
                                                        std::max(0, right - actions.left() - counterWidth)));
    }
  }
  painter.restore();
}

}  // namespace tw::ReviewCardPaint
