#include "tw/HelperContext.hpp"

#include <unistd.h>

#include "TWCore/TWPaths.hpp"

extern char** environ;

namespace tw {

HelperContext HelperContext::fromProcess() {
  HelperContext context;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    context.environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  try {
    context.dataRoot = TWPaths::defaultRoot().root();
  } catch (...) {
    // No home folder at all: only TW_SOCKET or --socket can name the socket then.
  }
  context.settings = HelperSettings::load(context.environment, context.dataRoot);
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (!error) context.cwd = cwd.string();
  return context;
}

}  // namespace tw
