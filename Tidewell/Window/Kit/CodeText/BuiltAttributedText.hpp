#pragma once
// A styled code text finished on a worker: a text document whose thread is already the GUI
// thread, ready for a code text view to show. A view takes the document over when it applies
// it; one document is shown by one view at a time.
#include <memory>

class QTextDocument;

namespace tw {

struct BuiltAttributedText {
  std::shared_ptr<QTextDocument> value;
};

}  // namespace tw
