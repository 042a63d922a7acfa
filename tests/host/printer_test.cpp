// SPDX-License-Identifier: GPL-3.0-or-later
// The printer through libcups against a CUPS server of the test's own (private_cupsd.h). Each case
// prints from a child process (printer_probe), since libcups reads its environment once. The
// printer's limit on a wait for the server is shortened for them (STAVORIX_TEST_SERVER_TIMEOUT), so
// that a server that never answers costs a test half a second, not five.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/printer/host_printer.h"
#include "platform/failure.h"
#include "private_cupsd.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace stavorix::host_test {
namespace {

using platform::FailureCode;
using platform::FailurePlace;
using testing::ChildOptions;
using testing::readWholeFile;
using testing::runChild;
using testing::startChild;
using testing::TempDir;
using testing::waitChild;
using testing::waitForOutput;

// The printer's limit on a wait for the server in these tests, in seconds.
constexpr const char* serverLimit = "0.5";

std::string errorText(FailureCode code, FailurePlace place) {
  return "error " + std::to_string(static_cast<int>(code)) + " " + std::to_string(static_cast<int>(place)) +
         "\n";
}

struct ProbeRun {
  int status;
  std::string out;
  std::string err;
};

ProbeRun runProbe(const TempDir& dir, std::vector<std::pair<std::string, std::string>> environment,
                  std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), STAVORIX_PRINTER_PROBE);
  ChildOptions options;
  options.environment = std::move(environment);
  options.environment.emplace_back("STAVORIX_TEST_SERVER_TIMEOUT", serverLimit);
  options.unset = PrivateCupsd::clientUnset();
  options.stdoutPath = dir / "probe.out";
  options.stderrPath = dir / "probe.err";
  // Far beyond the printer's own bound on a wait; a probe still running then counts as hung.
  const int status = runChild(arguments, options, std::chrono::seconds(40));
  return {status, readWholeFile(options.stdoutPath), readWholeFile(options.stderrPath)};
}

ProbeRun runProbe(const PrivateCupsd& cupsd, std::vector<std::string> arguments,
                  std::vector<std::pair<std::string, std::string>> extra = {}) {
  auto environment = cupsd.clientEnvironment();
  environment.insert(environment.end(), extra.begin(), extra.end());
  TempDir dir;
  return runProbe(dir, environment, std::move(arguments));
}

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateCupsd::installed()) GTEST_SKIP() << PrivateCupsd::missing();
  }
};

TEST_F(CupsPrinterTest, PrintsEachLineWithCrLfAndPassesCp437BytesThrough) {
  PrivateCupsd cupsd;
  const std::string output = cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");

  // Box and block characters and accented letters of code page 437, as the instruction file has.
  const std::string lines[] = {"STAVORIX instructions", "\xC4\xC4\xC4 \xDB\xB1 \x82t\x82 \x94", ""};
  const auto run = runProbe(cupsd, {lines[0], lines[1], lines[2]});
  ASSERT_EQ(run.out, "printed\n") << run.err << cupsd.log();
  EXPECT_EQ(run.err, "") << "the printer leaves the terminal alone";

  const std::string expected = lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
  EXPECT_EQ(waitForOutput(output, expected), expected) << cupsd.log();
}

// Waits until the server has no job left that is not completed.
bool waitUntilNoJobQueued(PrivateCupsd& cupsd, std::string& listed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(listed = cupsd.jobsNotCompleted()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return listed.empty();
}

// A job that is not finished is never printed half: taken back (as after S), or left open when the
// printer goes (as when an end signal ends the program), it leaves no job on the server and prints
// nothing.
TEST_F(CupsPrinterTest, AJobNotFinishedIsTakenBackAndPrintsNothing) {
  PrivateCupsd cupsd;
  const std::string output = cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");
  struct Case {
    std::vector<std::string> arguments;
    std::string outcome;
  };
  const Case cases[] = {
      {{"--leave-open", "one", "two"}, "left open\n"},
      {{"one", "two", "--cancel"}, "cancelled\n"},
  };
  for (const auto& c : cases) {
    const auto run = runProbe(cupsd, c.arguments);
    ASSERT_EQ(run.out, c.outcome) << run.err << cupsd.log();
    std::string listed;
    EXPECT_TRUE(waitUntilNoJobQueued(cupsd, listed)) << c.outcome << listed << cupsd.log();
  }
  // A job printed after them shows that the queue works and that nothing of theirs came first.
  const auto run = runProbe(cupsd, {"three"});
  ASSERT_EQ(run.out, "printed\n") << run.err << cupsd.log();
  EXPECT_EQ(waitForOutput(output, "three\r\n"), "three\r\n") << cupsd.log();
}

TEST_F(CupsPrinterTest, NoDefaultDestinationIsNotReady) {
  PrivateCupsd cupsd;
  cupsd.addFileQueue("TestQueue");  // a queue, but nobody made it the default
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  const Case cases[] = {
      {"no default at all", {}},
      {"PRINTER names a queue that does not exist", {{"PRINTER", "NoSuchQueue"}}},
      {"LPDEST names a queue that does not exist", {{"LPDEST", "NoSuchQueue"}}},
  };
  for (const auto& c : cases) {
    const auto run = runProbe(cupsd, {"a line"}, c.environment);
    EXPECT_EQ(run.out, errorText(FailureCode::printerNotReady, FailurePlace::printerOpen))
        << c.what << run.err;
  }
  // PRINTER is honoured when it names a queue that is there.
  const auto run = runProbe(cupsd, {"by name"}, {{"PRINTER", "TestQueue"}});
  EXPECT_EQ(run.out, "printed\n") << run.err << cupsd.log();
}

TEST_F(CupsPrinterTest, AStoppedOrRejectingQueueIsNotReady) {
  PrivateCupsd cupsd;
  struct Case {
    const char* queue;
    const char* tool;  // what makes the queue refuse work
  };
  const Case cases[] = {{"Disabled", "cupsdisable"}, {"Rejecting", "cupsreject"}};
  for (const auto& c : cases) {
    const std::string output = cupsd.addFileQueue(c.queue);
    cupsd.makeDefault(c.queue);
    cupsd.tool(c.tool, {c.queue});
    const auto run = runProbe(cupsd, {"never printed"});
    EXPECT_EQ(run.out, errorText(FailureCode::printerNotReady, FailurePlace::printerOpen))
        << c.tool << run.err;
    EXPECT_EQ(readWholeFile(output), "") << c.tool;
  }
}

TEST_F(CupsPrinterTest, AServerThatGoesAwayDuringTheJobIsAFailureNotACrash) {
  PrivateCupsd cupsd;
  cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");
  TempDir dir;
  const std::string gate = dir / "gate";
  ChildOptions options;
  options.environment = cupsd.clientEnvironment();
  options.unset = PrivateCupsd::clientUnset();
  options.stdoutPath = dir / "probe.out";
  options.stderrPath = dir / "probe.err";
  const pid_t probe = startChild(
      {STAVORIX_PRINTER_PROBE, "first", "--wait-for=" + gate, std::string(40000, 's'), "third"}, options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (access((gate + ".ready").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cupsd.stop();
  testing::writeWholeFile(gate, "");  // opens the gate

  // The probe ends by itself, reporting the failure: it is not killed by the broken connection. The
  // long line after the gate is more than the printer gathers, so it goes to the server at once.
  EXPECT_EQ(waitChild(probe, std::chrono::seconds(40)), 0) << readWholeFile(options.stderrPath);
  const std::string out = readWholeFile(options.stdoutPath);
  const std::string atLine = errorText(FailureCode::deviceError, FailurePlace::printerLine);
  EXPECT_EQ(out, atLine) << readWholeFile(options.stderrPath);
}

TEST_F(CupsPrinterTest, AServerThatIsGoneOrSilentIsNotReadyWithoutHanging) {
  const std::string notReady = errorText(FailureCode::printerNotReady, FailurePlace::printerOpen);
  {
    PrivateCupsd cupsd;
    cupsd.addFileQueue("TestQueue");
    cupsd.makeDefault("TestQueue");
    const auto environment = cupsd.clientEnvironment();
    cupsd.stop();
    TempDir dir;
    const auto run = runProbe(dir, environment, {"a line"});
    EXPECT_EQ(run.out, notReady) << "stopped server: " << run.err;
  }
  TempDir dir;
  {
    const auto run = runProbe(dir, {{"CUPS_SERVER", dir / "nothing-here.sock"}, {"HOME", dir.path()}}, {"x"});
    EXPECT_EQ(run.out, notReady) << "no server at all: " << run.err;
  }
  {
    // Accepts the connection and never answers: only the printer's own bound on the wait ends it.
    SilentPrintServer silent;
    const auto run = runProbe(dir, silent.clientEnvironment(), {"x"});
    EXPECT_EQ(run.out, notReady) << "silent server: " << run.err;
  }
}

TEST_F(CupsPrinterTest, ShortLinesGoToTheServerAFewDozenKilobytesAtATime) {
  PrivateCupsd cupsd;
  const std::string output = cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");
  // A thousand lines of 80 bytes with their line ends: 80,000 bytes, a handful of writes.
  const auto run = runProbe(cupsd, {"first", "--lines=1000"});
  ASSERT_EQ(run.out.rfind("printed\nwrites ", 0), 0U) << run.out << run.err << cupsd.log();
  const long writes = std::strtol(run.out.c_str() + 15, nullptr, 10);
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 80000 / static_cast<long>(platform::CupsPrinter::batchBytes) + 1)
      << "writes for 1,000 lines";
  std::string expected = "first\r\n";
  for (int i = 0; i < 1000; ++i) expected += std::string(78, 'x') + "\r\n";
  EXPECT_EQ(waitForOutput(output, expected), expected) << "the server got every byte, in order";
}

}  // namespace
}  // namespace stavorix::host_test
