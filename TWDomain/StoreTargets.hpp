#pragma once
#include "TWDomain/AppSummary.hpp"

namespace tw {

// Which stores an app ships to. Every app ships to both unless it says otherwise; the value only
// changes what is shown and listed, never what is allowed.
enum class StoreTargets { both, androidOnly, iosOnly };

inline bool storeTargetsInclude(StoreTargets targets, Platform platform) {
  switch (targets) {
    case StoreTargets::both: return true;
    case StoreTargets::androidOnly: return platform == Platform::android;
    case StoreTargets::iosOnly: return platform == Platform::ios;
  }
  return true;
}

}  // namespace tw
