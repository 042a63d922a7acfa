// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real host: the terminal through terminfo, the speaker through ALSA, files in the data directory
// and the printer through CUPS.

#include "host/backend_only.h"

#include <memory>
#include <string>

#include "platform/platform.h"

namespace stavorix::platform {

// Where the program's files are: the score files and the instructions in the data directory; the
// instructions, when it has none, in the directory they were installed in.
struct HostDirectories {
  std::string data = ".";
  std::string installedDocs;
};

// Sets up the terminal; throws PlatformError when there is none to draw on.
std::unique_ptr<Platform> makeHostPlatform(const HostDirectories& directories = {});

}  // namespace stavorix::platform
