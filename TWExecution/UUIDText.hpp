#pragma once
#include <string>

namespace tw {

// A fresh random UUID in its canonical 36-character text form.
std::string newUUIDLowercase();
std::string newUUIDUppercase();

}  // namespace tw
