#include "printout/instruction_printout.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>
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

// A line of the file goes to the printer in parts of at most this many bytes, so that a file of any
// shape is printed in little memory, and S is looked at before each part of a long line too.
constexpr std::size_t partBytes = 4096;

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
// nothing to the printer. S looks between lines, and between the parts of a long line; the job is
// finished with what was sent so far.
void printInstructions(platform::Console& console, bool& jobStarted) {
  platform::LinePrinter& printer = console.printer();
  const std::unique_ptr<platform::TextReader> text = console.files().openTextFile(instructionFileName);
  for (;;) {
    const auto key = console.readKeyNoWait();
    if (key && platform::foldKey(*key).is('S')) break;
    // Never true inside a line: the part that reaches the end of the file ends its line.
    if (text->atEnd()) break;
    const platform::TextReader::LinePart part = text->readLinePart(partBytes);
    if (!jobStarted) {
      printer.startJob();
      jobStarted = true;
    }
    if (part.endsLine) {
      printer.printLine(part.text);
    } else {
      printer.printPart(part.text);
    }
  }
  if (jobStarted) printer.finishJob();
}

void showFailure(platform::Console& console) {
  console.clear();
  console.beep();
  console.locate(1, 1);
  for (std::string_view line : failureLines) console.printLine(line);
  console.waitKey();
}

// The file is closed by now; the job ends with what the printer has taken, then the failure screen.
void endAfterFailure(platform::Console& console, bool jobStarted) {
  if (jobStarted) {
    // A printer that has already failed may refuse this too, and the failure screen says all there
    // is to say.
    try {
      console.printer().finishJob();
    } catch (const platform::PlatformError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  // From here the general error handling is back in force.
  showFailure(console);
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
    endAfterFailure(console, jobStarted);
  } catch (const std::bad_alloc&) {
    // Running out of memory on the way is a failure like the others: the job is not left behind.
    endAfterFailure(console, jobStarted);
  }
  return {ScreenId::Startup};
}

}  // namespace stavorix::printout
