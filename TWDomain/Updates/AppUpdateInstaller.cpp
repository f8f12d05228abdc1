#include "TWDomain/Updates/AppUpdateInstaller.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Updates/UpdateFeedDownload.hpp"

#ifndef TW_RELEASE_PUBLIC_KEY
#define TW_RELEASE_PUBLIC_KEY ""
#endif

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSignatureReadLimit = 64 * 1024;
constexpr std::size_t kInfoReadLimit = 1024 * 1024;
constexpr std::size_t kEd25519MessageLimit = 512 * 1024 * 1024;

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string failureMessage(AppUpdateInstaller::Failure::Kind kind, const std::string& detail, std::int64_t expected) {
  using Kind = AppUpdateInstaller::Failure::Kind;
  switch (kind) {
    case Kind::extractFailed: return localized("Couldn't unpack the update: ") + detail;
    case Kind::wrongApp: return localized("The download is a different app (") + detail + localized("), so it wasn't installed.");
    case Kind::wrongBuild:
      return localized("The download is build ") + detail + localized(", not the announced build ") +
             std::to_string(expected) + ".";
    case Kind::badSignature:
      return localized("The update isn't signed by the same developer as this copy, so it wasn't installed. ") + detail;
    case Kind::cannotReplace: return detail;
    case Kind::checksumMismatch: return TW_L("The download is damaged (its checksum doesn't match). Try again.", "");
    case Kind::notAnApp: return TW_L("The download doesn't contain Tidewell.", "");
    case Kind::unsignedInstall:
      return TW_L("This copy of Tidewell has no release key, so it can't check an update. Download the new version "
                  "yourself.",
                  "");
  }
  return detail;
}

struct ArchiveReader {
  archive* handle = archive_read_new();
  ~ArchiveReader() { archive_read_free(handle); }
};
struct ArchiveWriter {
  archive* handle = archive_write_disk_new();
  ~ArchiveWriter() { archive_write_free(handle); }
};

// The entry's path must stay inside the destination: relative, no "..", no empty name.
bool entryStaysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

// A link must point inside the destination too, seen from where it lies.
bool linkStaysInside(const std::string& entryName, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  const fs::path resolved = (fs::path(entryName).parent_path() / target).lexically_normal();
  return !resolved.empty() && *resolved.begin() != "..";
}

std::optional<JSONValue> readBundleInfo(const fs::path& bundle) {
  try {
    JSONValue info = JSONValue::parse(BoundedFileRead::read(bundle / "Info.json", kInfoReadLimit, false));
    if (!info.objectValue()) return std::nullopt;
    return info;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> infoText(const JSONValue& info, const char* key) {
  const JSONValue* value = info[key];
  return value && value->stringPointer() ? std::optional(*value->stringPointer()) : std::nullopt;
}

bool writable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace

AppUpdateInstaller::Failure::Failure(Kind kind, std::string detail, std::int64_t expected)
    : kind(kind), detail(std::move(detail)), expected(expected), message(failureMessage(kind, this->detail, expected)) {}

std::optional<AppUpdateInstaller::Identity> AppUpdateInstaller::Identity::current(const std::optional<std::string>& bundleID) {
  const std::string key = TW_RELEASE_PUBLIC_KEY;
  if (!bundleID || key.empty()) return std::nullopt;
  return Identity{*bundleID, key};
}

AppUpdateInstaller::AppUpdateInstaller(const TWPaths& paths) : root_(paths.root() / "updates") {}

fs::path AppUpdateInstaller::downloadURL(const std::string& version) const { return root_ / ("Tidewell-" + version + ".zip"); }

fs::path AppUpdateInstaller::signatureURL(const fs::path& archive) { return fs::path(archive.string() + ".sig"); }

fs::path AppUpdateInstaller::stagedAppURL() const { return root_ / "staged" / "Tidewell.app"; }

std::string AppUpdateInstaller::sha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("sha256 unavailable");
  std::vector<char> buffer(1024 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0x0F];
  }
  return text;
}

void AppUpdateInstaller::verifySignature(const fs::path& archive, const fs::path& signature, const std::string& publicKeyPEM) {
  std::string signatureBytes;
  try {
    signatureBytes = BoundedFileRead::read(signature, kSignatureReadLimit, false);
  } catch (const std::exception&) {
    throw Failure(Failure::Kind::badSignature, localized("no signature was served with the download"));
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPEM.data(), static_cast<int>(publicKeyPEM.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) throw Failure(Failure::Kind::badSignature, localized("the release key is unreadable"));
  // Ed25519 signs the whole message at once; other key types verify the archive's SHA-256 as it
  // streams past, so a large archive never sits in memory.
  const bool ed25519 = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, ed25519 ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
    throw Failure(Failure::Kind::badSignature, localized("the release key is unusable"));
  const auto* signatureData = reinterpret_cast<const unsigned char*>(signatureBytes.data());
  bool verified = false;
  if (ed25519) {
    std::string data;
    try {
      data = BoundedFileRead::read(archive, kEd25519MessageLimit, false);
    } catch (const std::exception& error) {
      throw Failure(Failure::Kind::badSignature, error.what());
    }
    verified = EVP_DigestVerify(context.get(), signatureData, signatureBytes.size(),
                                reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  } else {
    std::ifstream in(archive, std::ios::binary);
    if (!in) throw Failure(Failure::Kind::badSignature, localized("the download cannot be read"));
    std::vector<char> buffer(1024 * 1024);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      if (in.gcount() > 0) EVP_DigestVerifyUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    verified = !in.bad() && EVP_DigestVerifyFinal(context.get(), signatureData, signatureBytes.size()) == 1;
  }
  if (!verified) throw Failure(Failure::Kind::badSignature, localized("the signature does not match the release key"));
}

void AppUpdateInstaller::extractSecurely(const fs::path& archivePath, const fs::path& destination,
                                         std::uint64_t byteLimit) {
  ArchiveReader reader;
  archive_read_support_format_all(reader.handle);
  archive_read_support_filter_all(reader.handle);
  if (archive_read_open_filename(reader.handle, archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
    throw Failure(Failure::Kind::extractFailed, archive_error_string(reader.handle) ? archive_error_string(reader.handle) : "unreadable archive");
  // Entry names are checked to be relative above and then placed under the destination's real
  // path (no link in it), so libarchive still refuses ".." and any write through a link.
  std::error_code resolved;
  const fs::path realDestination = fs::canonical(destination, resolved);
  if (resolved) throw Failure(Failure::Kind::extractFailed, resolved.message());
  ArchiveWriter writer;
  archive_write_disk_set_options(writer.handle, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                    ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                    ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::uint64_t written = 0;
  std::size_t entries = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) throw Failure(Failure::Kind::extractFailed, archive_error_string(reader.handle) ? archive_error_string(reader.handle) : "damaged archive");
    if (++entries > maxEntries) throw Failure(Failure::Kind::extractFailed, localized("too many entries"));
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (!entryStaysInside(name)) throw Failure(Failure::Kind::extractFailed, localized("unsafe entry ") + name);
    if (const char* link = archive_entry_symlink(entry); link && !linkStaysInside(name, link))
      throw Failure(Failure::Kind::extractFailed, localized("link leaves the update: ") + name);
    if (const char* hardlink = archive_entry_hardlink(entry); hardlink && !entryStaysInside(hardlink))
      throw Failure(Failure::Kind::extractFailed, localized("link leaves the update: ") + name);
    const std::string target = (realDestination / name).string();
    archive_entry_set_pathname(entry, target.c_str());
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      const std::string linked = (realDestination / hardlink).string();
      archive_entry_set_hardlink(entry, linked.c_str());
    }
    if (archive_write_header(writer.handle, entry) != ARCHIVE_OK)
      throw Failure(Failure::Kind::extractFailed, archive_error_string(writer.handle) ? archive_error_string(writer.handle) : name);
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      const int read = archive_read_data_block(reader.handle, &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK) throw Failure(Failure::Kind::extractFailed, archive_error_string(reader.handle) ? archive_error_string(reader.handle) : name);
      written += size;
      if (written > byteLimit) throw Failure(Failure::Kind::extractFailed, localized("the update is larger than allowed"));
      if (archive_write_data_block(writer.handle, block, size, offset) != ARCHIVE_OK)
        throw Failure(Failure::Kind::extractFailed, archive_error_string(writer.handle) ? archive_error_string(writer.handle) : name);
    }
    archive_write_finish_entry(writer.handle);
  }
}

std::optional<std::string> AppUpdateInstaller::installBlocker(const fs::path& installRoot) {
  const fs::path path = fs::absolute(installRoot).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/usr" || text.starts_with("/usr/") || fs::exists("/var/lib/dpkg/info/tidewell.list"))
    return TW_L("Tidewell was installed by the package manager. Update it with the package manager instead.", "");
  if (!fs::exists(fs::path(text) / "bin" / "tidewell"))
    return TW_L("Tidewell isn't running from an installation folder, so it can't update itself.", "");
  if (writable(text) && writable(fs::path(text).parent_path())) return std::nullopt;
  return localized("This account can't replace ") + text + localized(". Ask an administrator, or download the new version yourself.");
}

AppUpdateInstaller::Staged AppUpdateInstaller::stage(const fs::path& archive, const UpdateRelease& release,
                                                     const Identity& identity) const {
  const fs::path signature = signatureURL(archive);
  const fs::path extract = root_ / "extract";
  const auto cleanUpStaging = [&] {
    removeQuietly(extract);
    removeQuietly(archive);
    removeQuietly(signature);
  };
  std::string digest;
  try {
    digest = sha256(archive);
  } catch (...) {
    cleanUpStaging();
    throw;
  }
  std::string announced = release.sha256;
  std::transform(announced.begin(), announced.end(), announced.begin(), [](unsigned char c) { return std::tolower(c); });
  try {
    if (digest != announced) throw Failure(Failure::Kind::checksumMismatch);
    // Nothing of an archive is unpacked before its signature is known to be the release key's.
    verifySignature(archive, signature, identity.releaseKeyPEM);
    removeQuietly(extract);
    fs::create_directories(extract);
    extractSecurely(archive, extract);

    std::vector<fs::path> bundles;
    std::error_code error;
    for (fs::directory_iterator it(extract, error), end; !error && it != end; it.increment(error))
      if (it->path().extension() == ".app" && it->is_directory(error) && !it->is_symlink(error)) bundles.push_back(it->path());
    if (bundles.size() != 1) throw Failure(Failure::Kind::notAnApp);
    const std::optional<JSONValue> info = readBundleInfo(bundles.front());
    if (!info) throw Failure(Failure::Kind::notAnApp);
    const std::string identifier = infoText(*info, "CFBundleIdentifier").value_or("");
    if (identifier != identity.bundleID) throw Failure(Failure::Kind::wrongApp, identifier);
    const std::string build = infoText(*info, "CFBundleVersion").value_or("?");
    if (build != std::to_string(release.build)) throw Failure(Failure::Kind::wrongBuild, build, release.build);

    const fs::path staged = root_ / "staged";
    removeQuietly(staged);
    fs::create_directories(staged);
    fs::rename(bundles.front(), staged / "Tidewell.app");
    // staged.json keeps whole seconds; the answer matches what a later read gives.
    Staged record{infoText(*info, "CFBundleShortVersionString").value_or(release.version), release.build,
                  std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    const JSONValue json = JSONValue::object({{"build", static_cast<long long>(record.build)},
                                              {"stagedAt", ISODate::plain(record.stagedAt)},
                                              {"version", record.version}});
    AtomicFile::write(AtomicFile::encodeJSON(json), staged / "staged.json");
    cleanUpStaging();
    return record;
  } catch (...) {
    cleanUpStaging();
    throw;
  }
}

std::optional<AppUpdateInstaller::Staged> AppUpdateInstaller::readStaged() const {
  std::error_code error;
  if (!fs::exists(stagedAppURL() / "Info.json", error)) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(BoundedFileRead::read(root_ / "staged" / "staged.json", kInfoReadLimit, false));
    const JSONValue* version = json["version"];
    const JSONValue* build = json["build"];
    const JSONValue* stagedAt = json["stagedAt"];
    if (!version || !version->stringPointer() || !build || !build->intValue() || !stagedAt || !stagedAt->stringPointer())
      return std::nullopt;
    const std::optional<Instant> when = ISODate::parse(*stagedAt->stringPointer());
    if (!when) return std::nullopt;
    return Staged{*version->stringPointer(), *build->intValue(), *when};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> AppUpdateInstaller::installStaged(const fs::path& installRoot,
                                                              std::optional<std::int64_t> installedBuild) const {
  const std::optional<Staged> staged = readStaged();
  if (!staged) return std::nullopt;
  if (installedBuild && *installedBuild >= staged->build) {
    discardStaged();
    return std::nullopt;
  }
  if (const std::optional<std::string> blocker = installBlocker(installRoot))
    throw Failure(Failure::Kind::cannotReplace, *blocker);
  // The old installation steps aside first so a failed move can put it back.
  const fs::path aside = fs::path(installRoot.string() + ".previous");
  removeQuietly(aside);
  fs::rename(installRoot, aside);
  try {
    fs::rename(stagedAppURL(), installRoot);
  } catch (...) {
    std::error_code ignored;
    fs::rename(aside, installRoot, ignored);
    throw;
  }
  removeQuietly(aside);
  discardStaged();
  return staged->build;
}

void AppUpdateInstaller::discardStaged() const { removeQuietly(root_ / "staged"); }

void AppUpdateInstaller::cleanUp(std::optional<std::int64_t> installedBuild) const {
  const std::optional<Staged> staged = readStaged();
  std::error_code error;
  if (staged && installedBuild && *installedBuild >= staged->build) discardStaged();
  if (!staged && fs::exists(root_ / "staged", error)) discardStaged();
  removeQuietly(root_ / "extract");
  // A download in progress keeps touching its file; one untouched for a minute was orphaned.
  const auto orphanedBefore = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  const auto orphanedDownload = [&](const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.path().filename().string().starts_with(FileDownloadTransport::filePrefix) &&
           entry.last_write_time(ignored) < orphanedBefore;
  };
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".zip" || it->path().extension() == ".sig" || orphanedDownload(*it))
      leftovers.push_back(it->path());
  for (const fs::path& leftover : leftovers) removeQuietly(leftover);
}

}  // namespace tw
