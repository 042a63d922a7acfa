// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/host_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stavorix::platform {
namespace {

// Why `path` cannot hold the score files; empty when it can.
std::string unusable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  return {};
}

DataDirectory given(const std::string& path, const char* how, int exitStatus) {
  const std::string why = unusable(path);
  if (why.empty()) return {path, {}, 0};
  return {path, "cannot keep the score files in '" + path + "'" + how + ": " + why, exitStatus};
}

const char* nonEmpty(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Makes each missing directory of `path` with mode 700, as a user's private data wants; one that is
// there already keeps the mode it has. Returns why it failed, or nothing.
std::string makeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot make '" + part + "': " + std::strerror(errno);
    }
    if (slash == std::string::npos) return {};
  }
}

}  // namespace

std::string homeDirectory(const EnvironmentLookup& environment) {
  if (const char* home = nonEmpty(environment, "HOME")) return home;
  const passwd* entry = ::getpwuid(::getuid());  // NOLINT(concurrency-mt-unsafe): one thread yet
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

DataDirectory findDataDirectory(const std::optional<std::string>& option, DataHome home,
                                const EnvironmentLookup& environment) {
  if (option) return given(*option, "", 2);
  if (const char* chosen = nonEmpty(environment, "STAVORIX_DIR")) return given(chosen, " ($STAVORIX_DIR)", 1);
  if (home == DataHome::workingDirectory) return {".", {}, 0};

  // A relative $XDG_DATA_HOME is not to be used: it would change with the working directory.
  std::string base;
  if (const char* xdg = nonEmpty(environment, "XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const std::string user = homeDirectory(environment);
    if (user.empty()) {
      return {{}, "cannot find the home directory for the score files: set HOME, or STAVORIX_DIR", 1};
    }
    base = user + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  DataDirectory found{base + "/stavorix", {}, 0};
  if (std::string why = makeDirectories(found.path); !why.empty()) {
    found.problem = "cannot keep the score files in '" + found.path + "': " + why;
    found.exitStatus = 1;
    return found;
  }
  return given(found.path, "", 1);
}

}  // namespace stavorix::platform
