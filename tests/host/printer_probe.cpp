// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the lines given on the command line through the real printer and reports the outcome on
// stdout: "printed", or "error <code> <place>" for a refusal. With "--leave-open" first, the job is
// not finished: the printer goes away with it open, as when an end signal ends the program. The host
// tests run it in an environment of their own (CUPS_SERVER, HOME), which libcups reads once.
// An argument "--wait-for=<path>" is no line: the probe creates "<path>.ready" and waits (at most a
// minute) until <path> exists, so that a test can change the server in the middle of a job.
// An argument "--lines=<count>" prints that many lines of 78 'x'; after any of them the probe also
// reports "writes <n>", the writes that went to the server for the whole job.
// An argument "--cancel" is no line either: the job is taken back there, as after S, and the probe
// reports "cancelled".
// STAVORIX_TEST_SERVER_TIMEOUT, in seconds, shortens the printer's limit on a wait for the server.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/printer/host_printer.h"
#include "platform/failure.h"

namespace {

void waitFor(const std::string& path) {
  std::FILE* ready = std::fopen((path + ".ready").c_str(), "w");
  // The test waits for this file only to know the probe is there; a close that fails changes nothing.
  if (ready != nullptr) (void)std::fclose(ready);
  for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool leaveOpen = argc > 1 && std::string(argv[1]) == "--leave-open";
  if (leaveOpen) first = 2;
  bool countWrites = false;
  try {
    stavorix::platform::CupsPrinter printer;
    printer.startJob({});
    for (int i = first; i < argc; ++i) {
      const std::string word = argv[i];
      if (word == "--cancel") {
        printer.cancelJob();
        std::puts("cancelled");
        return 0;
      }
      if (word.rfind("--wait-for=", 0) == 0) {
        waitFor(word.substr(11));
      } else if (word.rfind("--lines=", 0) == 0) {
        countWrites = true;
        const std::string line(78, 'x');
        for (long n = std::strtol(word.c_str() + 8, nullptr, 10); n > 0; --n) printer.printLine(line);
      } else {
        printer.printLine(word);
      }
    }
    if (!leaveOpen) printer.finishJob();
    std::puts(leaveOpen ? "left open" : "printed");
    if (countWrites) std::printf("writes %zu\n", printer.writesSent());
  } catch (const stavorix::platform::PlatformError& e) {
    std::printf("error %d %d\n", static_cast<int>(e.code()), static_cast<int>(e.place()));
    (void)std::fprintf(stderr, "%s\n", e.what());
  }
  return 0;
}
