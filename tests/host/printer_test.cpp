// SPDX-License-Identifier: GPL-3.0-or-later
// The printer through libcups against a CUPS server of the test's own (private_cupsd.h). Each case
// prints from a child process (printer_probe), since libcups reads its environment once.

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
    if (!PrivateCupsd::installed()) GTEST_SKIP() << "cupsd is not installed (package cups)";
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

TEST_F(CupsPrinterTest, AJobLeftOpenIsFinishedWithTheLinesSentSoFar) {
  PrivateCupsd cupsd;
  const std::string output = cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");

  const auto run = runProbe(cupsd, {"--leave-open", "one", "two"});
  ASSERT_EQ(run.out, "printed\n") << run.err << cupsd.log();
  EXPECT_EQ(waitForOutput(output, "one\r\ntwo\r\n"), "one\r\ntwo\r\n") << cupsd.log();
}

// libcups and what it loads would stay in the program's memory: a job, printed or refused, leaves
// neither libcups in the process nor a helper process behind.
TEST_F(CupsPrinterTest, AJobLeavesNoLibcupsInTheProcessAndNoHelper) {
  PrivateCupsd cupsd;
  const std::string output = cupsd.addFileQueue("TestQueue");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string outcome;
  };
  const Case cases[] = {
      {"printed", {{"PRINTER", "TestQueue"}}, "printed\n"},
      {"no such queue",
       {{"PRINTER", "NoSuchQueue"}},
       errorText(FailureCode::printerNotReady, FailurePlace::printerOpen)},
  };
  for (const auto& c : cases) {
    const auto run = runProbe(cupsd, {"one", "--report-process", "two"}, c.environment);
    EXPECT_EQ(run.out, c.outcome + "libcups 0\nhelpers none\n") << c.what << run.err << cupsd.log();
  }
  EXPECT_EQ(waitForOutput(output, "one\r\ntwo\r\n"), "one\r\ntwo\r\n") << cupsd.log();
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
  // The lines reach the helper a batch at a time too: a start, the full batches, a finish.
  const auto requests = run.out.find("requests ");
  ASSERT_NE(requests, std::string::npos) << run.out;
  EXPECT_LE(std::strtol(run.out.c_str() + requests + 9, nullptr, 10),
            80000 / static_cast<long>(platform::CupsPrinter::batchBytes) + 2)
      << "requests to the helper for 1,000 lines";
  std::string expected = "first\r\n";
  for (int i = 0; i < 1000; ++i) expected += std::string(78, 'x') + "\r\n";
  EXPECT_EQ(waitForOutput(output, expected), expected) << "the server got every byte, in order";
}

// The real program printing on the private server, in a pseudo-terminal of its own.
class PrintoutOnServer {
 public:
  PrintoutOnServer(PrivateCupsd& cupsd, const TempDir& dir) : cupsd_(cupsd) {
    // Enough text that the job is well under way before it is over, and that the connection's
    // buffers fill while the server stands still.
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "A line of the instructions, of some forty bytes.\r\n";
    testing::writeWholeFile(dir / "INSTRUCT.DOC", text);
    testing::writeWholeFile(dir / "asound.conf", "# no sound devices\n");
    for (const auto& [name, value] : cupsd.clientEnvironment()) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : PrivateCupsd::clientUnset()) unsetenv(name.c_str());
    program_.emplace(STAVORIX_PROGRAM, dir.path(), dir / "asound.conf");
  }

  testing::PtyProcess& program() { return *program_; }

  // From the title screen into the printing.
  bool startPrinting() {
    if (!program_->waitFor("Enter monitor type", 0, std::chrono::seconds(20))) return false;
    program_->send("p");
    if (!program_->waitFor("Press P to print", 0, std::chrono::seconds(20))) return false;
    program_->send("p");
    return program_->waitFor("Press S to stop printout.", 0, std::chrono::seconds(20)).has_value();
  }

  // How far the program has read the instruction file (-1 when it has it not open).
  long offset() const {
    const std::string fds = "/proc/" + std::to_string(program_->pid()) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      std::error_code linkError;
      if (std::filesystem::read_symlink(entry.path(), linkError).filename() != "INSTRUCT.DOC") continue;
      const std::string info = readWholeFile("/proc/" + std::to_string(program_->pid()) + "/fdinfo/" +
                                             entry.path().filename().string());
      return std::strtol(info.c_str() + info.find_first_of("0123456789"), nullptr, 10);
    }
    return -1;
  }

  // Waits until the program has read `bytes` of the file: the job has been sending for a while.
  bool waitUntilRead(long bytes) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (offset() < bytes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return offset() >= bytes;
  }

  // Waits until the program has stopped reading the file (its printer waits on the server).
  bool waitUntilHeld() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    long last = offset();
    int still = 0;
    while (still < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = offset();
      still = now == last && now > 0 ? still + 1 : 0;
      last = now;
    }
    return still >= 5;
  }

  // Waits until the server has no job left that is not completed.
  bool waitUntilNoJobQueued(std::string& listed) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(listed = cupsd_.jobsNotCompleted()).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return listed.empty();
  }

 private:
  PrivateCupsd& cupsd_;
  std::optional<testing::PtyProcess> program_;
};

constexpr std::string_view failureText = "Something is preventing printout.";

TEST_F(CupsPrinterTest, SWhileTheServerStandsStillIsAnsweredAndNoJobStaysQueued) {
  PrivateCupsd cupsd;
  cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");
  TempDir dir;
  PrintoutOnServer printout(cupsd, dir);
  ASSERT_TRUE(printout.startPrinting());
  // Mid-job: the server has taken a few megabytes of it.
  ASSERT_TRUE(printout.waitUntilRead(4L << 20U));
  ASSERT_EQ(kill(cupsd.pid(), SIGSTOP), 0);
  ASSERT_TRUE(printout.waitUntilHeld()) << "the printout goes on while the server is stopped";
  testing::PtyProcess& program = printout.program();
  const std::size_t from = program.output().size();
  // Keys typed while the printer waits: S stops it, and none of them leaves the failure screen.
  program.send("xs");
  const auto pressed = std::chrono::steady_clock::now();
  const auto shown = program.waitFor(failureText, from, std::chrono::seconds(20));
  kill(cupsd.pid(), SIGCONT);
  ASSERT_TRUE(shown.has_value()) << "S while the printer waits";
  // Wide enough for a loaded machine, short of the printer's own 5 s limit, which a printout that
  // did not look at S would wait out.
  EXPECT_LT(std::chrono::duration<double>(*shown - pressed).count(), 3.0) << "S answered at once";
  std::string listed;
  EXPECT_TRUE(printout.waitUntilNoJobQueued(listed)) << listed << cupsd.log();
  // The failure screen stands until a key typed on it.
  const std::size_t before = program.output().size();
  program.send("\r");
  EXPECT_TRUE(program.waitFor("Enter monitor type", before, std::chrono::seconds(20)));
}

TEST_F(CupsPrinterTest, AServerThatRefusesTheRestOfTheJobLeavesNoJobQueued) {
  PrivateCupsd cupsd("MaxRequestSize 1m\n");
  cupsd.addFileQueue("TestQueue");
  cupsd.makeDefault("TestQueue");
  TempDir dir;
  PrintoutOnServer printout(cupsd, dir);
  ASSERT_TRUE(printout.startPrinting());
  testing::PtyProcess& program = printout.program();
  ASSERT_TRUE(program.waitFor(failureText, 0, std::chrono::seconds(30))) << "the refusal is shown";
  std::string listed;
  EXPECT_TRUE(printout.waitUntilNoJobQueued(listed)) << listed << cupsd.log();
  const std::size_t before = program.output().size();
  program.send("\r");
  EXPECT_TRUE(program.waitFor("Enter monitor type", before, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace stavorix::host_test
