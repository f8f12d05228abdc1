#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tw::configtest {

// A fresh folder per test, with HOME pointed at its "home" sub-folder until the end of the test.
class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-config-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern);
    home_ = root_ / "home";
    std::filesystem::create_directories(home_);
    if (const char* old = getenv("HOME")) oldHome_ = old;
    setenv("HOME", home_.c_str(), 1);
  }
  ~ScratchHome() {
    if (oldHome_) {
      setenv("HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  std::optional<std::string> oldHome_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tw::configtest
