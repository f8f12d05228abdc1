#pragma once
#include <string>

#include "TWDomain/Competitors/CompetitorAggregate.hpp"

namespace tw {

// A competitor change as the one line the card shows after the rival's name ("rating 4.5 → 4.6").
// Long release notes and listing summaries are cut by user-perceived characters.
std::string competitorChangeLine(const CompetitorChange& change);

// The first `limit` characters, trimmed of spaces and tabs and closed with "…", when the text is
// longer than `limit`; else the text unchanged.
std::string competitorCutText(const std::string& text, std::size_t limit);

}  // namespace tw
