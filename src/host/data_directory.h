// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which directory the program keeps its score files in, found before the terminal is touched.
//
// The directory given with -d comes first, then $STAVORIX_DIR. Past those, a build for the working
// directory keeps the files where it was started; a build for the user's data home keeps them in
// $XDG_DATA_HOME/stavorix, or ~/.local/share/stavorix when that is not set, and makes that directory
// (mode 700, as a user's private data) the first time.

#include "host/backend_only.h"

#include <functional>
#include <optional>
#include <string>

namespace stavorix::platform {

enum class DataHome {
  workingDirectory,  // the files lie where the program was started
  userDataHome,      // the files lie in the user's own data directory
};

// The value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

struct DataDirectory {
  std::string path;
  // Empty when the directory can be used; else a line for stderr, and the status to exit with:
  // 2 for a -d the program cannot use, 1 for anything else.
  std::string problem;
  int exitStatus = 0;
};

// `option` is the -d argument, when one was given.
DataDirectory findDataDirectory(const std::optional<std::string>& option, DataHome home,
                                const EnvironmentLookup& environment);

}  // namespace stavorix::platform
