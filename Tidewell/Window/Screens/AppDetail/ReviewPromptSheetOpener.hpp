#pragma once
#include <functional>

#include "TWDomain/AppSummary.hpp"

class QWidget;

namespace tw {

struct WindowContext;
class ReviewPromptModal;

// Opens the in-app review-prompt sheet of an app: its answers go to the review-prompt skill
// through the shared skill-prompt footer; `onClose` runs once the sheet has gone.
ReviewPromptModal* openReviewPromptSheet(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                         std::function<void()> onClose);

}  // namespace tw
