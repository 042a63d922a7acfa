// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer on the host: the CUPS default destination (the one `lpstat -d` names; PRINTER, LPDEST,
// the lpoptions files and CUPS_SERVER apply as in every CUPS program), one raw job per printout.
// Lines are gathered and go to the server in pieces of batchBytes, so that a file of short lines
// prints at the speed of one without line ends.
//
// Every call on the server is bounded to a few seconds: the printer opens its own connection with a
// timeout rather than libcups' shared one, which waits minutes on a server that accepts a connection
// but does not answer. The waits go in short steps; after each step the job's stop check is asked
// (a true answer gives the call up, as a server that does not answer), and an end signal (Ctrl-C,
// SIGTERM, SIGHUP) gives up the call at once and ends the program (ProgramInterrupted).
//
// A queue that is stopped (disabled) or does not accept jobs is refused at the start of the job as
// "printer not ready": CUPS would take the job and hold it without printing, and the user would wait
// for paper that never comes. A job left open when the printer is told to start another or goes away
// is finished with the lines sent so far. A job whose call failed after it was created is taken back
// (cancelled) on a connection of its own, within the same bounds, by the next finishJob(), startJob()
// or the end of the printer, so that no job is left queued half sent; until then the failure screen
// can be shown. libcups is loaded when the first job starts.

#include "host/backend_only.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/printer.h"

namespace stavorix::platform {

// What the waits of one call on the server go by.
struct PrinterWait {
  std::chrono::steady_clock::time_point callEnds{};
  LinePrinter::StopCheck stopWanted;  // empty: nothing to ask
  bool stopped = false;               // the call was given up because stopWanted said so
  std::exception_ptr failure;         // what stopWanted threw, passed on once libcups has returned
};

// The printer's talk with the server, in the process that holds libcups (the printer's helper).
class CupsSession final : public LinePrinter {
 public:
  // How long any one call on the print server may wait for it.
  static constexpr double serverTimeoutSeconds = 5.0;
  // Lines are sent on once this many bytes of them are gathered.
  static constexpr std::size_t batchBytes = 32768;

  CupsSession() = default;
  ~CupsSession() override;
  CupsSession(const CupsSession&) = delete;
  CupsSession& operator=(const CupsSession&) = delete;
  CupsSession(CupsSession&&) = delete;
  CupsSession& operator=(CupsSession&&) = delete;

  void startJob(StopCheck stopWanted) override;
  void printLine(std::string_view cp437) override;
  void printPart(std::string_view cp437) override;
  void finishJob() override;

  // How many writes have gone to the print server since the session was made.
  std::size_t writesSent() const { return writesSent_; }
  // No job is open and none is left to take back.
  bool idle() const { return http_ == nullptr && leftJob_ == 0; }

 private:
  // The next call on the server may wait until serverTimeoutSeconds from now.
  void startCall();
  // Throws ProgramInterrupted, with the connection closed, when an end signal has come: the call that
  // just failed was given up for it.
  void endIfInterrupted();
  // The call that just failed at `place`: passes on what the stop check threw or that it stopped the
  // call, or the server's answer; the job is left to be taken back.
  [[noreturn]] void failCall(FailurePlace place, FailureCode code, const std::string& detail);
  void send(std::string_view cp437, bool endLine);
  // Sends what is gathered; false when the connection failed (HTTP_STATUS_ERROR) or the server
  // answered otherwise, with `status` set.
  bool sendGathered(int& status);
  // Closes the connection; the job is finished first unless `finish` is false (the connection is
  // already broken, so there is nobody to tell).
  void closeJob(bool finish) noexcept;
  // The job of the failed call is to be taken back; the connection is closed.
  void leaveJob() noexcept;
  // Takes back a job left by a failure, on a connection of its own.
  void cancelLeftJob() noexcept;

  void* http_ = nullptr;  // the http_t of the open job, kept out of this header
  PrinterWait wait_;
  std::string destination_;
  int jobId_ = 0;
  std::string batch_;  // lines gathered, not yet sent
  std::size_t writesSent_ = 0;
  // A job to take back, and its queue.
  int leftJob_ = 0;
  std::string leftDestination_;
};

// The printer the program uses. libcups and what it loads (TLS, Kerberos, D-Bus) take over a megabyte
// of memory, and some of it stays when libcups is unloaded; so the program never loads it: each job
// is done by a helper process, forked when the job starts and ended when the job is over (finished,
// or taken back after a failure), which does every call on the server in a CupsSession. The
// program's thread waits for the helper's answers in the kernel; the helper asks it for the stop
// check between its 50 ms steps, so the typed keys are read where they always are. An end signal
// gives the job up at once: the helper is killed, which closes its connection.
class CupsPrinter final : public LinePrinter {
 public:
  static constexpr double serverTimeoutSeconds = CupsSession::serverTimeoutSeconds;
  static constexpr std::size_t batchBytes = CupsSession::batchBytes;

  CupsPrinter() = default;
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;
  CupsPrinter(CupsPrinter&&) = delete;
  CupsPrinter& operator=(CupsPrinter&&) = delete;

  void startJob(StopCheck stopWanted) override;
  void printLine(std::string_view cp437) override;
  void printPart(std::string_view cp437) override;
  void finishJob() override;

  // How many writes have gone to the print server since the printer was made (for the tests).
  std::size_t writesSent() const { return writesSent_; }
  // How many requests have gone to the helper since the printer was made (for the tests).
  std::size_t requestsSent() const { return requestsSent_; }

 private:
  // Sends one request to the helper and waits for its answer, asking the stop check for it meanwhile;
  // throws what the helper's call threw. The helper is ended once it holds no job.
  void request(int kind, std::string_view text);
  // Gathers the line (with CR LF when `endLine`) and passes the gathered ones on once there are
  // batchBytes of them.
  void send(std::string_view cp437, bool endLine);
  // Finishes what the helper has open, with the lines gathered, and waits for its end.
  void endHelper() noexcept;

  int helper_ = -1;  // the helper's process id, -1 for none
  int socket_ = -1;  // our end of the helper's socket
  StopCheck stopWanted_;
  bool jobOpen_ = false;  // a job is open and has not failed
  std::string batch_;     // lines gathered, not yet passed on to the helper
  std::size_t writesSent_ = 0;
  std::size_t helperWritesBefore_ = 0;  // writes of the helpers that have ended
  std::size_t requestsSent_ = 0;
};

}  // namespace stavorix::platform
