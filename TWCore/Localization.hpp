#pragma once
#include <string>

namespace tw {

// Looks a user-facing text up in the string table of the current locale; the English text is
// both the key and the fallback.
std::string localized(const char* english);

// Replaces each "%lld" in a localized format with the next number, in order.
std::string localizedFormat(const char* english, std::initializer_list<long long> numbers);

}  // namespace tw

// Marks a user-facing text; the comment is for translators.
#define TW_L(english, comment) ::tw::localized(english)
