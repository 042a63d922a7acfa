// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/host_files.h"

#include <unistd.h>

#include <cstdlib>

// Last: the terminal database's header names its capabilities as macros.
#include <term.h>

namespace stavorix::platform {

bool standardOutputTakesColour() {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0') return false;
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') return false;
  int found = 0;
  if (setupterm(type, STDOUT_FILENO, &found) != 0) return false;  // 0: the description is loaded
  const int colours = tigetnum("colors");
  if (cur_term != nullptr) del_curterm(cur_term);
  return colours >= 8;
}

}  // namespace stavorix::platform
