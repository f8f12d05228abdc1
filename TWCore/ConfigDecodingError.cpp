#include "TWCore/ConfigDecodingError.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

ConfigDecodingError::ConfigDecodingError(Kind kind, std::string typeName, std::string key, Context context)
    : kind_(kind), typeName_(std::move(typeName)), key_(std::move(key)), context_(std::move(context)) {
  message_ = describe();
}

ConfigDecodingError ConfigDecodingError::typeMismatch(std::string typeName, Context context) {
  return ConfigDecodingError(Kind::typeMismatch, std::move(typeName), {}, std::move(context));
}
ConfigDecodingError ConfigDecodingError::valueNotFound(std::string typeName, Context context) {
  return ConfigDecodingError(Kind::valueNotFound, std::move(typeName), {}, std::move(context));
}
ConfigDecodingError ConfigDecodingError::keyNotFound(std::string key, Context context) {
  return ConfigDecodingError(Kind::keyNotFound, {}, std::move(key), std::move(context));
}
ConfigDecodingError ConfigDecodingError::dataCorrupted(Context context) {
  return ConfigDecodingError(Kind::dataCorrupted, {}, {}, std::move(context));
}

std::optional<std::string> ConfigDecodingError::decodingPathText(const Context& context) {
  std::string joined;
  for (std::size_t i = 0; i < context.codingPath.size(); ++i) {
    if (i > 0) joined += '.';
    joined += context.codingPath[i];
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::string ConfigDecodingError::indexKey(std::size_t index) { return "Index " + std::to_string(index); }

// Keys and paths go in as they are, grave accents and line breaks included.
std::string ConfigDecodingError::describe() const {
  const std::optional<std::string> path = decodingPathText(context_);
  switch (kind_) {
    case Kind::typeMismatch:
      if (path) {
        return TW_L("wrong value type at `", "Configuration load error; the place in the file follows") + *path +
               TW_L("` — expected ", "Configuration load error; the expected type follows") + typeName_;
      }
      return TW_L("wrong value type — expected ", "Configuration load error; the expected type follows") +
             typeName_;
    case Kind::valueNotFound: {
      std::string text = TW_L("null where a ", "Configuration load error; the expected type follows") + typeName_ +
                         TW_L(" was expected", "Configuration load error after the expected type");
      if (path) text += TW_L(" at `", "Configuration load error; the place in the file follows") + *path + "`";
      return text;
    }
    case Kind::keyNotFound: {
      std::string text = TW_L("missing key `", "Configuration load error; the missing key follows") + key_ + "`";
      if (path) text += TW_L(" at `", "Configuration load error; the place in the file follows") + *path + "`";
      return text;
    }
    case Kind::dataCorrupted:
      if (path) {
        return context_.debugDescription +
               TW_L(" at `", "Configuration load error; the place in the file follows") + *path + "`";
      }
      return context_.debugDescription;
  }
  return context_.debugDescription;
}

}  // namespace tw
