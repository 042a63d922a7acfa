// SPDX-License-Identifier: GPL-3.0-or-later
#include "printout/instruction_printout.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "platform/failure.h"
#include "platform/printer.h"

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
// shape is printed in little memory. S is looked at before the first line and again whenever this
// much has gone to the printer since the last look: before each part of a long line, and every few
// dozen short lines, which then print at the speed of one long line.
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
    if (platform::choiceOf(key) == 'Q') return false;
    if (platform::choiceOf(key) == 'P') return true;
    console.beep();
  }
}

// Takes the keys typed so far, up to a screenful of them (keys that keep coming are no reason to
// stay); true when S is among them. The others are dropped.
bool stopTyped(platform::Console& console) {
  constexpr int mostKeys = 256;
  bool stop = false;
  for (int taken = 0; taken < mostKeys; ++taken) {
    const auto key = console.readKeyNoWait();
    if (!key) break;
    stop = stop || platform::choiceOf(*key) == 'S';
  }
  return stop;
}

// Takes one key, if there is one; true when it is S. Any other is dropped.
bool stopKey(platform::Console& console) {
  const auto key = console.readKeyNoWait();
  return key && platform::choiceOf(*key) == 'S';
}

// One job, started with the first line, so that a printout stopped before it or an empty file sends
// nothing to the printer. S is looked at between lines and between the parts of a long line, and
// while the printer keeps a line waiting; S takes the job back, so that nothing of a printout the
// student stopped comes out of the printer. `jobStarted` tells the failure's clean-up whether there
// is a job to take back.
void printInstructions(platform::Console& console, bool& jobStarted) {
  platform::LinePrinter& printer = console.printer();
  const std::unique_ptr<platform::TextReader> text = console.files().openTextFile(instructionFileName);
  std::size_t sinceLook = partBytes;  // the first line is looked at
  for (;;) {
    if (sinceLook >= partBytes) {
      sinceLook = 0;
      if (stopKey(console)) {
        if (jobStarted) printer.cancelJob();
        return;
      }
    }
    // Never true inside a line: the part that reaches the end of the file ends its line.
    if (text->atEnd()) break;
    const platform::TextReader::LinePart part = text->readLinePart(partBytes);
    if (!jobStarted) {
      printer.startJob([&console] { return stopTyped(console); });
      jobStarted = true;
    }
    if (part.endsLine) {
      printer.printLine(part.text);
    } else {
      printer.printPart(part.text);
    }
    sinceLook += part.text.size() + (part.endsLine ? 2 : 0);
  }
  if (jobStarted) printer.finishJob();
}

// The file is closed by now. The failure screen is shown, and the job is taken back while the screen
// stands. Keys typed until the job is gone are dropped: only one typed on the failure screen leaves
// it.
void endAfterFailure(platform::Console& console, bool jobStarted) {
  // From here the general error handling is back in force.
  console.clear();
  console.beep();
  console.locate(1, 1);
  for (std::string_view line : failureLines) console.printLine(line);
  (void)stopTyped(console);
  if (jobStarted) {
    console.printer().cancelJob();
    (void)stopTyped(console);
  }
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
  } catch (const platform::LinePrinter::Stopped&) {
    // S while the printer kept a line waiting.
    console.printer().cancelJob();
  } catch (const platform::PlatformError&) {
    endAfterFailure(console, jobStarted);
  } catch (const std::bad_alloc&) {
    // Running out of memory on the way is a failure like the others: the job is not left behind.
    endAfterFailure(console, jobStarted);
  }
  return {ScreenId::Startup};
}

}  // namespace stavorix::printout
