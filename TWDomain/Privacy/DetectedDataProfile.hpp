#pragma once
// The detector the privacy generator runs, as a function so tests can hand it a profile.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "TWDomain/Questionnaires/SDKDetector.hpp"

namespace tw {

// (project folder, app id, now) -> what the project's SDKs and permissions say it collects.
using SDKDetectorFunction =
    std::function<DetectedDataProfile(const std::filesystem::path&, const std::string&, std::chrono::system_clock::time_point)>;

}  // namespace tw
