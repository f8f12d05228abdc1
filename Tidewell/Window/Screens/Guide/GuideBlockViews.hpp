#pragma once
// One guide block drawn in the reader: headings, prose with monospaced code spans, lists, the
// "Your step" box, side notes and command blocks with Run and Copy. The guide texts are the
// application's own; code spans are still escaped so no text can turn into markup.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "TWDomain/Guides/GuideMarkdown.hpp"

namespace tw {

// Runs a command in a Terminal that waits for Enter; tells `failed` (on any thread) the toast
// detail when it cannot.
using GuideRunCommand = std::function<void(const std::string& command, std::function<void(const std::string& detail)> failed)>;
// Shows the "Couldn't open Terminal" toast with its detail.
using GuideRunFailure = std::function<void(const std::string& detail)>;

// The text's code spans in 12-point monospace, the rest in the font around it; everything escaped.
QString guideInlineHTML(const std::string& text);

QWidget* makeGuideBlockView(const GuideBlock& block, const GuideRunCommand& run, const GuideRunFailure& failure,
                            QWidget* parent);

}  // namespace tw
