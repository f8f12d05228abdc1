#include "Tidewell/Window/Kit/SymbolIcons.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <map>

namespace tw {

namespace {

// Symbol name -> Adwaita icon name (the file is "<name>-symbolic.svg").
const std::map<std::string_view, std::string_view>& symbolTable() {
  static const std::map<std::string_view, std::string_view> table = {
      {"airplane", "airplane-mode"},
      {"airplane.departure", "send-to"},
      {"antenna.radiowaves.left.and.right", "network-wireless"},
      {"app", "application-x-executable"},
      {"app.badge.checkmark", "emblem-ok"},
      {"app.badge.fill", "software-update-available"},
      {"app.dashed", "action-unavailable"},
      {"apple.logo", "computer-apple-ipad"},
      {"arrow.2.squarepath", "media-playlist-repeat"},
      {"arrow.clockwise", "view-refresh"},
      {"arrow.clockwise.circle", "view-refresh"},
      {"arrow.down", "go-down"},
      {"arrow.down.circle", "go-bottom"},
      {"arrow.down.circle.fill", "folder-download"},
      {"arrow.left.and.right", "object-flip-horizontal"},
      {"arrow.left.arrow.right", "media-playlist-shuffle"},
      {"arrow.left.arrow.right.square.fill", "media-playlist-shuffle"},
      {"arrow.right", "go-next"},
      {"arrow.right.circle", "go-jump"},
      {"arrow.right.to.line.compact", "go-last"},
      {"arrow.triangle.2.circlepath", "emblem-synchronizing"},
      {"arrow.triangle.branch", "mail-forward"},
      {"arrow.up.arrow.down", "view-sort-ascending"},
      {"arrow.up.circle", "go-top"},
      {"arrow.up.circle.fill", "software-update-available"},
      {"arrow.up.right", "insert-link"},
      {"arrow.up.right.square", "send-to"},
      {"arrow.up.to.line", "go-top"},
      {"arrow.uturn.backward", "edit-undo"},
      {"arrow.uturn.backward.circle.fill", "document-revert"},
      {"bell", "preferences-system-notifications"},
      {"bell.badge", "preferences-system-notifications"},
      {"bell.slash", "notifications-disabled"},
      {"bolt", "thunderbolt"},
      {"bolt.fill", "thunderbolt"},
      {"book", "accessories-dictionary"},
      {"book.closed", "accessories-dictionary"},
      {"brain", "applications-science"},
      {"bubble.left.and.text.bubble.right", "chat-message-new"},
      {"building.columns.fill", "network-workgroup"},
      {"calendar", "x-office-calendar"},
      {"calendar.badge.clock", "appointment-soon"},
      {"chart.bar.fill", "x-office-spreadsheet"},
      {"chart.line.uptrend.xyaxis", "x-office-presentation"},
      {"checklist", "view-list-bullet"},
      {"checkmark", "object-select"},
      {"checkmark.circle", "emblem-default"},
      {"checkmark.circle.fill", "emblem-ok"},
      {"checkmark.seal", "security-high"},
      {"checkmark.seal.fill", "security-high"},
      {"checkmark.shield.fill", "security-high"},
      {"checkmark.square.fill", "checkbox-checked"},
      {"chevron.down", "pan-down"},
      {"chevron.left", "pan-start"},
      {"chevron.left.forwardslash.chevron.right", "text-x-generic"},
      {"chevron.left.slash.chevron.right", "text-x-generic"},
      {"chevron.right", "pan-end"},
      {"chevron.up", "pan-up"},
      {"chevron.up.chevron.down", "view-sort-descending"},
      {"circle", "radio"},
      {"circle.dashed", "content-loading"},
      {"circle.dotted", "content-loading"},
      {"circle.dotted.circle", "radio-mixed"},
      {"circle.fill", "radio-checked"},
      {"circle.slash", "action-unavailable"},
      {"clock", "alarm"},
      {"clock.arrow.circlepath", "document-open-recent"},
      {"clock.badge.exclamationmark", "task-past-due"},
      {"cpu", "applications-system"},
      {"creditcard.fill", "auth-smartcard"},
      {"curlybraces", "document-properties"},
      {"doc", "x-office-document"},
      {"doc.badge.plus", "document-new"},
      {"doc.fill", "x-office-document"},
      {"doc.on.doc", "edit-copy"},
      {"doc.plaintext", "text-x-generic"},
      {"doc.richtext", "format-text-rich"},
      {"doc.richtext.fill", "format-text-rich"},
      {"doc.text", "text-x-generic"},
      {"doc.text.fill", "x-office-document"},
      {"doc.text.magnifyingglass", "edit-find"},
      {"doc.zipper", "package-x-generic"},
      {"dollarsign.circle.fill", "emblem-shared"},
      {"dot.radiowaves.left.and.right", "network-transmit-receive"},
      {"ellipsis", "view-more-horizontal"},
      {"envelope", "mail-unread"},
      {"envelope.fill", "mail-unread"},
      {"equal.circle", "value-decrease"},
      {"exclamationmark", "dialog-warning"},
      {"exclamationmark.arrow.circlepath", "software-update-urgent"},
      {"exclamationmark.circle", "dialog-information"},
      {"exclamationmark.circle.fill", "emblem-important"},
      {"exclamationmark.octagon", "dialog-error"},
      {"exclamationmark.octagon.fill", "dialog-error"},
      {"exclamationmark.shield", "security-low"},
      {"exclamationmark.shield.fill", "security-low"},
      {"exclamationmark.triangle", "dialog-warning"},
      {"exclamationmark.triangle.fill", "dialog-warning"},
      {"eye", "view-reveal"},
      {"eye.slash", "view-conceal"},
      {"eye.slash.fill", "view-conceal"},
      {"film", "video-x-generic"},
      {"film.stack", "video-x-generic"},
      {"flame.fill", "weather-severe-alert"},
      {"folder", "folder"},
      {"folder.badge.minus", "list-remove"},
      {"folder.badge.plus", "folder-new"},
      {"folder.badge.questionmark", "folder-saved-search"},
      {"folder.fill", "folder"},
      {"gauge.with.dots.needle.33percent", "power-profile-balanced"},
      {"gearshape", "emblem-system"},
      {"gearshape.2", "preferences-other"},
      {"gearshape.fill", "emblem-system"},
      {"globe", "web-browser"},
      {"hammer", "applications-engineering"},
      {"hand.point.right.fill", "go-next"},
      {"hand.raised.fill", "changes-prevent"},
      {"hand.raised.square.fill", "changes-prevent"},
      {"heart.fill", "emblem-favorite"},
      {"hourglass", "content-loading"},
      {"info.circle", "dialog-information"},
      {"info.circle.fill", "dialog-information"},
      {"ipad", "computer-apple-ipad"},
      {"ipad.landscape", "computer-apple-ipad"},
      {"iphone", "phone-apple-iphone"},
      {"iphone.gen1", "phone-apple-iphone"},
      {"key", "dialog-password"},
      {"key.fill", "dialog-password"},
      {"key.horizontal.fill", "dialog-password"},
      {"keyboard", "input-keyboard"},
      {"ladybug.fill", "applications-science"},
      {"largecircle.fill.circle", "radio-checked"},
      {"line.3.horizontal.decrease.circle", "view-sort-descending"},
      {"link", "insert-link"},
      {"list.bullet", "view-list-bullet"},
      {"list.bullet.clipboard.fill", "view-list-ordered"},
      {"list.bullet.rectangle", "view-list"},
      {"list.clipboard.fill", "view-list-ordered"},
      {"lock.doc", "channel-secure"},
      {"lock.doc.fill", "channel-secure"},
      {"lock.fill", "changes-prevent"},
      {"lock.open.fill", "changes-allow"},
      {"lock.shield.fill", "security-high"},
      {"macwindow", "window-new"},
      {"magnifyingglass", "system-search"},
      {"megaphone.fill", "audio-speakers"},
      {"minus", "list-remove"},
      {"minus.circle", "list-remove"},
      {"newspaper.fill", "application-rss+xml"},
      {"nosign", "action-unavailable"},
      {"paperclip", "mail-attachment"},
      {"paperplane.fill", "mail-send"},
      {"pencil", "document-edit"},
      {"person.2", "system-users"},
      {"person.2.fill", "system-users"},
      {"person.3.fill", "system-users"},
      {"person.badge.key", "user-info"},
      {"person.badge.key.fill", "user-info"},
      {"person.crop.circle.badge.checkmark", "user-available"},
      {"person.crop.circle.badge.exclamationmark", "user-busy"},
      {"photo", "image-x-generic"},
      {"photo.fill", "image-x-generic"},
      {"photo.on.rectangle", "emblem-photos"},
      {"photo.on.rectangle.angled", "emblem-photos"},
      {"play", "media-playback-start"},
      {"play.circle", "media-playback-start"},
      {"play.fill", "media-playback-start"},
      {"play.rectangle.fill", "video-x-generic"},
      {"plus", "list-add"},
      {"plus.app.fill", "list-add"},
      {"plus.circle", "list-add"},
      {"power.circle.fill", "system-shutdown"},
      {"powerplug", "ac-adapter"},
      {"puzzlepiece.extension", "application-x-addon"},
      {"questionmark.bubble", "dialog-question"},
      {"questionmark.bubble.fill", "dialog-question"},
      {"questionmark.folder", "folder-saved-search"},
      {"rectangle.compress.vertical", "view-restore"},
      {"safari", "web-browser"},
      {"shield", "security-medium"},
      {"shippingbox.fill", "package-x-generic"},
      {"signature", "document-edit"},
      {"smartphone", "phone"},
      {"sparkles", "starred"},
      {"square", "checkbox"},
      {"square.and.arrow.down", "document-save"},
      {"square.and.arrow.up", "document-send"},
      {"square.and.pencil", "document-edit"},
      {"square.grid.2x2", "view-app-grid"},
      {"square.stack.3d.up.fill", "view-continuous"},
      {"star", "starred"},
      {"star.bubble.fill", "starred"},
      {"star.circle.fill", "starred"},
      {"star.fill", "starred"},
      {"stethoscope", "applications-science"},
      {"stop.circle", "media-playback-stop"},
      {"stop.circle.fill", "media-playback-stop"},
      {"stop.fill", "media-playback-stop"},
      {"terminal", "utilities-terminal"},
      {"terminal.fill", "utilities-terminal"},
      {"testtube.2", "applications-science"},
      {"text.alignleft", "format-justify-left"},
      {"text.badge.plus", "insert-text"},
      {"text.bubble", "chat-message-new"},
      {"text.bubble.fill", "chat-message-new"},
      {"text.insert", "insert-text"},
      {"text.magnifyingglass", "edit-find"},
      {"textformat", "font-x-generic"},
      {"timer", "alarm"},
      {"trash", "user-trash"},
      {"trash.fill", "user-trash-full"},
      {"tray", "mail-read"},
      {"tray.and.arrow.down", "folder-download"},
      {"wand.and.stars", "tools-check-spelling"},
      {"waveform", "audio-x-generic"},
      {"wrench.and.screwdriver", "applications-engineering"},
      {"xmark", "window-close"},
      {"xmark.bin", "edit-delete"},
      {"xmark.circle.fill", "process-stop"},
      {"xmark.octagon", "process-stop"},
      {"xmark.octagon.fill", "process-stop"},
  };
  return table;
}

const char* const iconSetFolder = "/usr/share/icons/Adwaita/scalable";
const char* const iconContexts[] = {"actions",  "apps",      "categories", "devices", "emblems", "emotes",
                                    "legacy",   "mimetypes", "places",     "status",  "ui"};

QIcon tintedIcon(const QString& file) {
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  const QColor tint = QApplication::palette().color(QPalette::WindowText);
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64}) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

std::vector<std::string_view> knownSymbolNames() {
  std::vector<std::string_view> names;
  for (const auto& [symbol, icon] : symbolTable()) names.push_back(symbol);
  return names;
}

std::optional<std::string> symbolIconFile(std::string_view symbolName) {
  const auto found = symbolTable().find(symbolName);
  if (found == symbolTable().end()) return std::nullopt;
  for (const char* context : iconContexts) {
    const std::string file =
        std::string(iconSetFolder) + "/" + context + "/" + std::string(found->second) + "-symbolic.svg";
    if (QFileInfo(QString::fromStdString(file)).isFile()) return file;
  }
  return std::nullopt;
}

QIcon symbolIcon(const char* symbolName) {
  // Made once per name on the GUI thread; the files are small and local to the icon set.
  static QHash<QString, QIcon> made;
  const QString key = QString::fromUtf8(symbolName);
  if (const auto cached = made.constFind(key); cached != made.cend()) return *cached;
  const std::optional<std::string> file = symbolIconFile(symbolName);
  QIcon icon = file ? tintedIcon(QString::fromStdString(*file)) : QIcon();
  made.insert(key, icon);
  return icon;
}

}  // namespace tw
