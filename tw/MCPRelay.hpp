#pragma once
#include "tw/HelperContext.hpp"

namespace tw {

// `tw mcp`: relays NDJSON frames between standard input/output and the agent socket, adding the
// helper's hello to the client's initialize request. Returns the exit status.
int runMCPRelay(const HelperContext& context);

}  // namespace tw
