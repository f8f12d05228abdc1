#include "TWExecution/JobOrigin.hpp"

#include <optional>

#include "TWCore/BlockingIO.hpp"

namespace tw {

namespace {

thread_local std::optional<std::string> boundOrigin;

// Work handed to BlockingIO (and other helpers that use its context capture) keeps the origin.
const bool propagatorRegistered = [] {
  BlockingIO::addContextPropagator([] {
    auto origin = boundOrigin;
    return [origin] { boundOrigin = origin; };
  });
  return true;
}();

}  // namespace

std::string JobOrigin::current() {
  (void)propagatorRegistered;
  return boundOrigin ? *boundOrigin : std::string(gui);
}

JobOrigin::Scope::Scope(std::string origin) : hadPrevious_(boundOrigin.has_value()) {
  if (hadPrevious_) previous_ = *boundOrigin;
  boundOrigin = std::move(origin);
}

JobOrigin::Scope::~Scope() {
  if (hadPrevious_) boundOrigin = std::move(previous_);
  else boundOrigin.reset();
}

}  // namespace tw
