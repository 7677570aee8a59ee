// TempFolder: a fresh folder under the system's temporary folder for one
// test, removed with all it holds when the TempFolder goes (unless keep is
// set, to look at what a failed test left). Entered, the process works in
// it meanwhile, as the program names its files relative to the current
// folder, and goes back where it was afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_folder {

class TempFolder {
 public:
  enum Mode { kStay, kEnter };

  explicit TempFolder(const std::string& name, Mode mode = kStay) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a folder " + tmpl);
    path_ = tmpl;
    if (mode == kEnter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!old_.empty()) std::filesystem::current_path(old_, ignored);
    if (!keep) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string path(const std::string& file) const { return (path_ / file).string(); }

  bool keep = false;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

}  // namespace testing_folder
