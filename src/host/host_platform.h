#pragma once
// The real host: the terminal through ncursesw, the speaker through ALSA, files in the working
// directory and the printer through CUPS.

#include "host/backend_only.h"

#include <memory>

#include "platform/platform.h"

namespace stavorix::platform {

// Sets up the terminal; throws PlatformError when there is none to draw on.
std::unique_ptr<Platform> makeHostPlatform();

}  // namespace stavorix::platform
