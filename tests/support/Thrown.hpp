#pragma once
#include <gtest/gtest.h>

#include <optional>

namespace tw::testsupport {

// The error of type `Error` that `body` throws; a test failure and none when it throws nothing.
template <class Error, class Body>
std::optional<Error> thrown(Body body) {
  try {
    body();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "nothing was thrown";
  return std::nullopt;
}

}  // namespace tw::testsupport
