// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A directory of a test's (or a benchmark's) own under the system's temporary directory, removed
// with everything in it when the object goes, so that no run sees what another left behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace stavorix::testing {

class TempDir {
 public:
  // The directory's name starts with `prefix` ("stavorix-host-" and six random characters), so that
  // one left behind by a killed run says whose it was. Throws std::runtime_error when it cannot be made.
  explicit TempDir(std::string_view prefix = "stavorix-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside, as the text the child processes' command lines want.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace stavorix::testing
