#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"

namespace tw {

// The fields where a local iOS listing differs from what the last App Store Connect pull found,
// less those the user chose to keep. Pure; touches no file.
struct MetadataDivergence {
  MetadataDivergence() = delete;

  struct Divergence {
    std::string locale;
    std::string field;
    std::string local;
    std::string pulled;
    bool operator==(const Divergence&) const = default;

    std::string id() const { return locale + "|" + field; }
    // Holds only while the store keeps this exact text.
    std::string ackKey() const { return locale + "|" + field + "|" + pulled; }
    // Why the store's value must not replace the local one; none when it may.
    std::optional<std::string> adoptionProblem() const;
    JSONValue json() const;
  };

  static std::vector<Divergence> compute(const std::string& locale, const std::optional<LocaleMetadata>& local,
                                         const std::optional<std::string>& privacyPolicyUrl,
                                         const std::optional<AscPullLast>& lastPull,
                                         const std::set<std::string>& acknowledged);
  static std::map<std::string, std::string> localFieldTable(const IosLocaleMetadata& listing,
                                                            const std::optional<std::string>& privacyPolicyUrl);
  // One final line break (LF or CRLF) removed.
  static std::string normalized(const std::string& text);
};

}  // namespace tw
