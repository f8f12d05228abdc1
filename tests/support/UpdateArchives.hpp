#pragma once
// Update archives made by tests: tar entries (files or links), signed with a test key.
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

struct ArchiveEntry {
  std::string name;
  std::string content;
  std::string symlink;  // a link instead of a file when set
};

inline void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries) {
  archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_filename(writer, file.c_str());
  for (const ArchiveEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, 0755);
    if (!item.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.symlink.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    archive_write_header(writer, entry);
    if (item.symlink.empty()) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

// A detached SHA-256 signature of the file's bytes.
inline std::string signedBy(const std::string& privatePEM, const std::filesystem::path& file) {
  BIO* bio = BIO_new_mem_buf(privatePEM.data(), static_cast<int>(privatePEM.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  const std::string data = readText(file);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
  std::size_t length = 0;
  EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  signature.resize(length);
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  BIO_free(bio);
  return signature;
}

// The Info.json of a bundle in an update archive.
inline std::string bundleInfoJSON(const std::string& identifier, const std::string& build) {
  return "{\"CFBundleIdentifier\": \"" + identifier + "\", \"CFBundleVersion\": \"" + build +
         "\", \"CFBundleShortVersionString\": \"2.1\"}";
}

}  // namespace tw::testsupport
