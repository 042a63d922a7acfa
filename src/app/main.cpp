// The program's entry: no arguments, no configuration.

#include <cstdio>
#include <exception>

#include "app/program.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "host/host_platform.h"

int main() {
  using namespace stavorix;
  int status = 0;
  try {
    auto host = platform::makeHostPlatform();
    platform::Console console(*host);
    try {
      app::runProgram(console);
      host->endProgram(false);
    } catch (const platform::ProgramInterrupted& interrupted) {
      host->endProgram(true);
      status = 128 + interrupted.signal;
    }
    // The host's destructor gives the terminal back as it was found.
  } catch (const platform::PlatformError& failure) {
    std::fprintf(stderr, "stavorix: %s\n", failure.what());
    return 1;
  }
  return status;
}
