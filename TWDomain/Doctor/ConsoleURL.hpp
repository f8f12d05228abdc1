#pragma once
#include <optional>
#include <string>

namespace tw {

// Links into Google consoles open in the account the user prefers.
namespace ConsoleURL {

// The link with "authuser=<account>" added when both are non-empty; the account is
// percent-encoded so an odd address cannot change the rest of the link.
std::string withAuthUser(const std::string& url, const std::optional<std::string>& account);

}  // namespace ConsoleURL
}  // namespace tw
