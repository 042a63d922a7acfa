// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/test_hooks.h"

#include <algorithm>
#include <cstdlib>

namespace stavorix::platform {

double testShortened([[maybe_unused]] const char* variable, double limit) {
#ifdef STAVORIX_TEST_HOOKS
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the program runs
  const char* given = std::getenv(variable);
  if (given == nullptr || *given == '\0') return limit;
  char* end = nullptr;
  const double seconds = std::strtod(given, &end);
  if (*end != '\0' || !(seconds >= 0)) return limit;
  return std::min(seconds, limit);
#else
  return limit;
#endif
}

}  // namespace stavorix::platform
