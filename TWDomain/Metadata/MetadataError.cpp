#include "TWDomain/Metadata/MetadataError.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

MetadataError::MetadataError(Kind kind, std::string message, std::string currentHash, std::string diskContent)
    : kind_(kind),
      message_(std::move(message)),
      currentHash_(std::move(currentHash)),
      diskContent_(std::move(diskContent)) {
  description_ = kind_ == Kind::conflict
                     ? TW_L("hash mismatch — file changed on disk", "a listing file was changed by someone else")
                     : message_;
}

MetadataError MetadataError::conflict(std::string currentHash, std::string diskContent) {
  return {Kind::conflict, {}, std::move(currentHash), std::move(diskContent)};
}

std::string toString(MetadataError::Kind kind) {
  switch (kind) {
    case MetadataError::Kind::badRequest: return "badRequest";
    case MetadataError::Kind::notFound: return "notFound";
    case MetadataError::Kind::conflict: return "conflict";
    case MetadataError::Kind::overLimit: return "overLimit";
    case MetadataError::Kind::unreadable: return "unreadable";
  }
  return "badRequest";
}

}  // namespace tw
