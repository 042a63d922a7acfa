// Prints the lines given on the command line through the real printer and reports the outcome on
// stdout: "printed", or "error <code> <place>" for a refusal. With "--leave-open" first, the job is
// not finished: the printer goes away with it open, as when a printout ends in a failure. The host
// tests run it in an environment of their own (CUPS_SERVER, HOME), which libcups reads once.

#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/host_printer.h"

int main(int argc, char** argv) {
  int first = 1;
  const bool leaveOpen = argc > 1 && std::string(argv[1]) == "--leave-open";
  if (leaveOpen) first = 2;
  try {
    stavorix::platform::CupsPrinter printer;
    printer.startJob();
    for (int i = first; i < argc; ++i) printer.printLine(argv[i]);
    if (!leaveOpen) printer.finishJob();
    std::puts("printed");
  } catch (const stavorix::platform::PlatformError& e) {
    std::printf("error %d %d\n", static_cast<int>(e.code()), static_cast<int>(e.place()));
    std::fprintf(stderr, "%s\n", e.what());
  }
  return 0;
}
