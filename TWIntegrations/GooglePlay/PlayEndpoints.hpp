#pragma once
#include <string>

namespace tw {

// Where the Play clients send their requests; tests point them at a loopback server.
struct PlayEndpoints {
  // The Google Play Developer API v3; operation paths ("/applications/...") follow it directly.
  std::string apiBase = "https://androidpublisher.googleapis.com/androidpublisher/v3";
  // The Cloud Storage JSON API v1 ("/b/<bucket>/o" follows it).
  std::string storageBase = "https://storage.googleapis.com/storage/v1";
  // The host that serves Play listing images; its sub-domains count as the same host.
  std::string userContentHost = "googleusercontent.com";

  bool operator==(const PlayEndpoints&) const = default;
};

}  // namespace tw
