// SPDX-License-Identifier: GPL-3.0-or-later
// The real program printing on the private CUPS server while the server, or the way to it, fails in
// the middle of the document: whatever happens, the printout ends with the job printed or with no
// job left on the server, and shows the failure screen for every fault but S and an end signal.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "private_cupsd.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace stavorix::host_test {
namespace {

using testing::readWholeFile;
using testing::TempDir;
using namespace std::chrono_literals;

constexpr std::string_view failureText = "Something is preventing printout.";
constexpr std::string_view titleText = "Enter monitor type";

// The program printing a long file on the server (or on the relay to it), in a pseudo-terminal.
class PrintoutOnServer {
 public:
  // `lines` lines of 50 bytes with their ends.
  PrintoutOnServer(const PrivateCupsd& cupsd, const std::string& server, const TempDir& dir, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "A line of the instructions, of some fifty bytes.\r\n";
    testing::writeWholeFile(dir / "INSTRUCT.DOC", text);
    testing::writeWholeFile(dir / "asound.conf", "# no sound devices\n");
    for (const auto& [name, value] : cupsd.clientEnvironment()) setenv(name.c_str(), value.c_str(), 1);
    setenv("CUPS_SERVER", server.c_str(), 1);
    // A server that takes nothing for a second fails the printout: no test sits out five.
    setenv("STAVORIX_TEST_SERVER_TIMEOUT", "1", 1);
    for (const std::string& name : PrivateCupsd::clientUnset()) unsetenv(name.c_str());
    program_.emplace(STAVORIX_PROGRAM, dir.path(), dir / "asound.conf");
    unsetenv("STAVORIX_TEST_SERVER_TIMEOUT");
  }

  testing::PtyProcess& program() { return *program_; }

  // From the title screen into the printing.
  bool startPrinting() {
    if (!program_->waitFor(titleText, 0, 20s)) return false;
    program_->send("p");
    if (!program_->waitFor("Press P to print", 0, 20s)) return false;
    program_->send("p");
    return program_->waitFor("Press S to stop printout.", 0, 20s).has_value();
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
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (offset() < bytes && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(200us);
    return offset() >= bytes;
  }

  // Waits until the program has stopped reading the file: its printer waits on the server.
  bool waitUntilHeld() const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    long last = offset();
    int still = 0;
    while (still < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(30ms);
      const long now = offset();
      still = now == last && now > 0 ? still + 1 : 0;
      last = now;
    }
    return still >= 3;
  }

 private:
  std::optional<testing::PtyProcess> program_;
};

bool waitUntilNoJobQueued(PrivateCupsd& cupsd, std::string& listed) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!(listed = cupsd.jobsNotCompleted()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  return listed.empty();
}

enum class Fault {
  relayStalls,    // the way to the server stops passing the document on
  serverStopped,  // the server itself stops (SIGSTOP) mid-job
  refused,        // the server refuses the rest of the job (a request too large)
};
enum class Act { nothing, pressS, sigterm };
enum class End { failureScreen, title, exit };

// Presses S, sends SIGTERM or does nothing, and checks that the printout ends as `end` says.
void actAndSeeTheEnd(testing::PtyProcess& program, Act act, End end) {
  const std::size_t from = program.output().size();
  const auto acted = std::chrono::steady_clock::now();
  if (act == Act::pressS) program.send("xs");
  if (act == Act::sigterm) {
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  }
  if (end == End::exit) {
    EXPECT_EQ(program.waitExit(20s), 128 + SIGTERM);
    testing::noteIfSlow("the end after SIGTERM", std::chrono::steady_clock::now() - acted, 200ms);
  } else if (end == End::title) {
    const auto title = program.waitFor(titleText, from, 20s);
    ASSERT_TRUE(title.has_value()) << "S starts the program again";
    testing::noteIfSlow("the restart after S", *title - acted, 200ms);
    // No failure screen on the way: S was answered before the server limit ran out.
    EXPECT_EQ(program.output().find(failureText, from), std::string::npos);
  } else {
    ASSERT_TRUE(program.waitFor(failureText, from, 30s)) << "the fault is shown";
  }
}

TEST(PrintoutFaults, EveryFaultedPrintoutEndsWithNoJobLeft) {
  if (!PrivateCupsd::installed()) GTEST_SKIP() << PrivateCupsd::missing();
  // A long file: the job is well under way before it is over, and the connection's buffers fill
  // while the server takes nothing. A short one (6 KB, as the instructions are): all of it fits in
  // the buffers, and only the server's answer to its end can tell whether it was taken.
  constexpr int longFile = 1000000;
  constexpr int shortFile = 120;
  const struct {
    const char* what;
    Fault fault;
    int lines;
    Act act;
    End end;
  } cases[] = {
      {"a relay that stalls mid-document", Fault::relayStalls, longFile, Act::nothing, End::failureScreen},
      {"a relay that stalls in a short document", Fault::relayStalls, shortFile, Act::nothing,
       End::failureScreen},
      {"S while the relay stalls", Fault::relayStalls, longFile, Act::pressS, End::title},
      {"S while the relay stalls in a short document", Fault::relayStalls, shortFile, Act::pressS,
       End::title},
      {"SIGTERM while the relay stalls", Fault::relayStalls, longFile, Act::sigterm, End::exit},
      {"a server stopped mid-job", Fault::serverStopped, longFile, Act::nothing, End::failureScreen},
      {"S while the server is stopped", Fault::serverStopped, longFile, Act::pressS, End::title},
      {"SIGTERM while the server is stopped", Fault::serverStopped, longFile, Act::sigterm, End::exit},
      {"a server that refuses the rest of the job", Fault::refused, longFile, Act::nothing,
       End::failureScreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateCupsd cupsd(c.fault == Fault::refused ? "MaxRequestSize 1m\n" : "");
    const std::string printed = cupsd.addFileQueue("TestQueue");
    cupsd.makeDefault("TestQueue");
    std::optional<StallingRelay> relay;
    // Past the requests before the document (a kilobyte or two), inside the document.
    if (c.fault == Fault::relayStalls) relay.emplace(cupsd.server(), c.lines == longFile ? 3U << 20U : 4000U);
    TempDir dir;
    PrintoutOnServer printout(cupsd, relay ? relay->socket() : cupsd.server(), dir, c.lines);
    testing::PtyProcess& program = printout.program();
    ASSERT_TRUE(printout.startPrinting());
    if (c.fault == Fault::serverStopped) {
      // Mid-job: the server has taken a few megabytes of it.
      ASSERT_TRUE(printout.waitUntilRead(4L << 20U));
      ASSERT_EQ(kill(cupsd.pid(), SIGSTOP), 0);
    }
    if (c.fault != Fault::refused) {
      ASSERT_TRUE(printout.waitUntilHeld()) << "the printout goes on while the server takes nothing";
    }
    if (relay) {
      EXPECT_TRUE(relay->stalled());
    }
    actAndSeeTheEnd(program, c.act, c.end);
    if (c.fault == Fault::serverStopped) kill(cupsd.pid(), SIGCONT);

    std::string listed;
    EXPECT_TRUE(waitUntilNoJobQueued(cupsd, listed)) << listed << cupsd.log();
    // Taken back, not finished: nothing of the job was printed.
    EXPECT_EQ(readWholeFile(printed).size(), 0U);
    if (c.end == End::failureScreen) {
      // The failure screen stands until a key typed on it.
      const std::size_t before = program.output().size();
      program.send("\r");
      EXPECT_TRUE(program.waitFor(titleText, before, 20s));
    }
  }
}

}  // namespace
}  // namespace stavorix::host_test
