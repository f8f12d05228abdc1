#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"

#include <QUuid>

namespace tw {

std::string newPullModalID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace tw
