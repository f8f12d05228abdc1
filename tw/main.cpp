#include <csignal>
#include <string>
#include <vector>

#include "tw/CommandLine.hpp"
#include "tw/HelperCatalog.hpp"
#include "tw/HelperContext.hpp"

int main(int argc, char** argv) {
  // A closed pipe on either side is reported by the write that meets it.
  std::signal(SIGPIPE, SIG_IGN);
  tw::installBuiltInCatalog();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tw::runCommandLine(arguments, tw::HelperContext::fromProcess());
}
