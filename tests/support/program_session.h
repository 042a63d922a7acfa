// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the real program in a terminal share: the program's own prompts they wait for,
// and the way out of it. For any session that sends keys and waits for text and for the end, as the
// end-to-end tests' TerminalSession does.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

namespace stavorix::testing {

inline constexpr std::string_view titlePrompt = "Enter monitor type";
inline constexpr std::string_view quitPrompt = "Press ENTER to conclude program";
inline constexpr std::string_view printPrompt = "Press P to print instructions (Q to quit).";

// Leaves the program from the main menu as a student does, Q and then Enter on the quit screen, and
// waits for it to end: a success when it ended with status 0, else what went wrong and the screen.
template <typename Session>
::testing::AssertionResult quitFromMainMenu(Session& session) {
  session.sendKeys("q");
  if (!session.waitForText(quitPrompt)) {
    return ::testing::AssertionFailure() << "no quit screen after Q:\n" << session.screenText();
  }
  session.sendKey("Enter");
  if (!session.waitForExit()) {
    return ::testing::AssertionFailure() << "the program did not end after Enter:\n" << session.screenText();
  }
  const auto status = session.exitStatus();
  if (status != 0) {
    return ::testing::AssertionFailure()
           << "the program ended with status " << (status ? std::to_string(*status) : std::string("unknown"))
           << ":\n"
           << session.screenText();
  }
  return ::testing::AssertionSuccess();
}

// Notes in the test's output how long something took when it is past what it usually takes. Speed is
// judged in the benchmarks, never in a test (the machine is shared); a test waits with a generous
// bound and checks how the program ended, and this leaves a slow run visible in the log.
inline void noteIfSlow(std::string_view what, std::chrono::steady_clock::duration took,
                       std::chrono::steady_clock::duration usually) {
  const std::chrono::duration<double> seconds = took;
  if (took > usually) {
    std::cout << "note: " << what << " took " << seconds.count() << " s (usually below "
              << std::chrono::duration<double>(usually).count() << " s)\n";
  }
}

}  // namespace stavorix::testing
