#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// Accessibility identifiers: stable kebab-case words from data, with a hash where the reduction
// loses information. The window sets them as object names; tests and agents find controls by them.
namespace AXID {

std::string stableHash(std::string_view text);
std::string slug(std::string_view text);

std::string assetsSeatPrompt(std::string_view a, std::int64_t n);
std::string assetsSeatUpload(std::string_view a, std::int64_t n);
std::string pullChecklistItem(std::string_view a, std::string_view b);
std::string sectionGuideWizardOption(std::string_view a, std::int64_t n);
std::string codingAgentInstall(std::string_view a, std::string_view b);
std::string conversationOption(std::string_view a, std::string_view b);
std::string loginsAction(std::string_view a, std::int64_t n);
std::string gptImageRemoveReference(std::string_view a, std::int64_t n);
std::string askAgent(std::string_view a, std::string_view b);
std::string askAgentCopy(std::string_view a, std::string_view b);
std::string askAgentTerminal(std::string_view a, std::string_view b);
std::string askAgentOpenApp(std::string_view a, std::string_view b);
std::string askAgentConnect(std::string_view a, std::string_view b);
std::string connectAgentCopyFollowup(std::string_view a, std::string_view b);

}  // namespace AXID

}  // namespace tw
