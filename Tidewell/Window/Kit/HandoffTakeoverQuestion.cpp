#include "Tidewell/Window/Kit/HandoffTakeoverQuestion.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

const char* const takeoverSentence =
    "Taking over replaces its staged input and pastes a new prompt; whoever started it will read your result instead "
    "of theirs.";

}  // namespace

std::string relativeTimeText(Instant when, Instant now) {
  const double seconds = std::chrono::duration<double>(when - now).count();
  const double magnitude = std::fabs(seconds);
  struct Step {
    double size;
    URelativeDateTimeUnit unit;
  };
  // The largest unit of which at least one whole fits.
  static const Step steps[] = {{31536000, UDAT_REL_UNIT_YEAR}, {2592000, UDAT_REL_UNIT_MONTH},
                               {604800, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                               {3600, UDAT_REL_UNIT_HOUR},     {60, UDAT_REL_UNIT_MINUTE}};
  double amount = std::round(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Step& step : steps) {
    if (magnitude >= step.size) {
      amount = std::round(seconds / step.size);
      unit = step.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), status);
  icu::UnicodeString text;
  if (U_SUCCESS(status)) formatter.format(amount, unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

HandoffTakeoverTexts handoffTakeoverTexts(const std::string& feature, const std::optional<std::string>& startedBy,
                                          const std::optional<Instant>& startedAt, Instant now) {
  std::optional<std::string> relative;
  if (startedAt) {
    relative = relativeTimeText(*startedAt, now);
    if (relative->empty()) relative.reset();
  }
  std::string started;
  if (startedBy && relative) {
    started = localized("Started by ") + *startedBy + " " + *relative + ".";
  } else if (startedBy) {
    started = localized("Started by ") + *startedBy + ".";
  } else if (relative) {
    started = localized("Started ") + *relative + ".";
  } else {
    started = localized("Started.");
  }
  return {localized("A ") + feature + localized(" handoff is already running"),
          started + " " + localized(takeoverSentence)};
}

bool askHandoffTakeover(QWidget* parent, const std::string& feature, const std::optional<std::string>& startedBy,
                        const std::optional<Instant>& startedAt) {
  const HandoffTakeoverTexts texts =
      handoffTakeoverTexts(feature, startedBy, startedAt, std::chrono::system_clock::now());
  QMessageBox question(parent);
  question.setObjectName(QStringLiteral("handoff-takeover"));
  question.setIcon(QMessageBox::Warning);
  question.setTextFormat(Qt::PlainText);
  question.setText(QString::fromStdString(texts.message));
  question.setInformativeText(QString::fromStdString(texts.informative));
  QPushButton* keep = question.addButton(QString::fromStdString(localized("Keep It")), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("handoff-takeover-keep"));
  QPushButton* takeOver =
      question.addButton(QString::fromStdString(localized("Take Over")), QMessageBox::DestructiveRole);
  takeOver->setObjectName(QStringLiteral("handoff-takeover-take-over"));
  question.setDefaultButton(keep);
  question.setEscapeButton(keep);
  question.exec();
  return question.clickedButton() == takeOver;
}

HandoffTakeoverAsker handoffTakeoverAsker() {
  // Once the event loop has ended nobody can answer: a worker waiting then keeps the running
  // hand-off instead of blocking the quit that joins it.
  auto loopEnded = std::make_shared<std::atomic<bool>>(false);
  if (QCoreApplication* application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, [loopEnded] { *loopEnded = true; });
  return [loopEnded](const std::string& feature, const std::optional<std::string>& startedBy,
                     const std::optional<Instant>& startedAt) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || *loopEnded) return false;
    if (QThread::currentThread() == application->thread())
      return askHandoffTakeover(QApplication::activeWindow(), feature, startedBy, startedAt);
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    QMetaObject::invokeMethod(
        application,
        [answer, feature, startedBy, startedAt] {
          answer->set_value(askHandoffTakeover(QApplication::activeWindow(), feature, startedBy, startedAt));
        },
        Qt::QueuedConnection);
    while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
      if (*loopEnded) return false;
    return answered.get();
  };
}

}  // namespace tw
