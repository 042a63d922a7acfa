#include "printout/instruction_printout.h"

#include <array>
#include <string_view>

#include "platform/failure.h"

namespace stavorix::printout {
namespace {

using flow::ScreenId;
using platform::Key;

constexpr std::array<std::string_view, 5> failureLines = {
    "Something is preventing printout.  Either your printer is not",
    "ready, or you have an incomplete or damaged copy of the program.",
    "Please call our technical support line for help.",
    "",
    "Press ENTER to continue.",
};

// Asks until P or Q; true for P.
bool confirmed(platform::Console& console) {
  for (;;) {
    console.setColour(7, 0);
    console.clear();
    console.locate(5, 21);
    console.print("Press P to print instructions (Q to quit).");
    const Key key = console.waitKey();
    // The key stands after the prompt; a key without a character shows nothing.
    if (!key.isExtended()) console.printCp437(key.text());
    if (platform::foldKey(key).is('Q')) return false;
    if (platform::foldKey(key).is('P')) return true;
    console.beep();
  }
}

// One job, started with the first line, so that a printout stopped before it or an empty file sends
// nothing to the printer. S looks between lines only; the job is finished with the lines sent so far.
void printInstructions(platform::Console& console, bool& jobStarted) {
  platform::FileSystem& files = console.files();
  platform::LinePrinter& printer = console.printer();
  files.openTextFile(instructionFileName);
  for (;;) {
    const auto key = console.readKeyNoWait();
    if (key && platform::foldKey(*key).is('S')) break;
    if (files.atEnd()) break;
    const std::string line = files.readLine();
    if (!jobStarted) {
      printer.startJob();
      jobStarted = true;
    }
    printer.printLine(line);
  }
  files.closeAll();
  if (jobStarted) printer.finishJob();
}

void showFailure(platform::Console& console) {
  console.clear();
  console.beep();
  console.locate(1, 1);
  for (std::string_view line : failureLines) console.printLine(line);
  console.waitKey();
}

}  // namespace

flow::Next runPrintout(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  if (!confirmed(console)) return {ScreenId::Startup};

  console.locate(20, 28);
  console.print("Press S to stop printout.");
  bool jobStarted = false;
  try {
    printInstructions(console, jobStarted);
  } catch (const platform::PlatformError&) {
    console.files().closeAll();
    if (jobStarted) {
      // Hand over what the printer has taken; a printer that has already failed may refuse this too,
      // and the failure screen says all there is to say.
      try {
        console.printer().finishJob();
      } catch (const platform::PlatformError&) {
      }
    }
    // From here the general error handling is back in force.
    showFailure(console);
  }
  return {ScreenId::Startup};
}

}  // namespace stavorix::printout
