#pragma once
// Turns a downloaded update archive into a verified, staged copy of the application and, at
// quit, puts that copy in place of the running installation. Owns the folder "updates" under the
// data root.
//
// An archive is trusted only when its digest is the announced one and its detached signature
// verifies against the release key built into this copy; nothing is unpacked before both hold.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "TWDomain/Updates/UpdateRelease.hpp"

namespace tw {

class TWPaths;

class AppUpdateInstaller {
 public:
  struct Staged {
    std::string version;
    std::int64_t build = 0;
    std::chrono::system_clock::time_point stagedAt{};
    bool operator==(const Staged&) const = default;
  };

  // Who may update this copy: the application's identifier and the release public key (PEM).
  struct Identity {
    std::string bundleID;
    std::string releaseKeyPEM;
    // None when this copy carries no release key: it cannot check an update.
    static std::optional<Identity> current(const std::optional<std::string>& bundleID);
  };

  class Failure : public std::exception {
   public:
    enum class Kind { extractFailed, wrongApp, wrongBuild, badSignature, cannotReplace, checksumMismatch, notAnApp, unsignedInstall };
    Failure(Kind kind, std::string detail = {}, std::int64_t expected = 0);
    const char* what() const noexcept override { return message.c_str(); }
    Kind kind;
    std::string detail;
    std::int64_t expected;
    std::string message;
  };

  // Unpacking limits: an archive past them is refused, never half unpacked into place.
  static constexpr std::uint64_t maxUnpackedBytes = 2ull * 1024 * 1024 * 1024;
  static constexpr std::size_t maxEntries = 100'000;

  explicit AppUpdateInstaller(const TWPaths& paths);
  explicit AppUpdateInstaller(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path downloadURL(const std::string& version) const;
  // The detached signature the feed serves beside the archive.
  static std::filesystem::path signatureURL(const std::filesystem::path& archive);
  std::filesystem::path stagedAppURL() const;

  static std::string sha256(const std::filesystem::path& file);
  // Throws Failure badSignature.
  static void verifySignature(const std::filesystem::path& archive, const std::filesystem::path& signature,
                              const std::string& publicKeyPEM);
  // The archive's entries into `destination`; refuses absolute paths, "..", links that leave the
  // folder, and archives past the limits. Throws Failure extractFailed.
  static void extractSecurely(const std::filesystem::path& archive, const std::filesystem::path& destination,
                              std::uint64_t byteLimit = maxUnpackedBytes);
  // Why the installation at `installRoot` cannot be replaced, or none.
  static std::optional<std::string> installBlocker(const std::filesystem::path& installRoot);

  Staged stage(const std::filesystem::path& archive, const UpdateRelease& release, const Identity& identity) const;
  std::optional<Staged> readStaged() const;
  std::optional<std::int64_t> installStaged(const std::filesystem::path& installRoot,
                                            std::optional<std::int64_t> installedBuild) const;
  void discardStaged() const;
  void cleanUp(std::optional<std::int64_t> installedBuild) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tw
