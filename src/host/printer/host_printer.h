// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer on the host: the CUPS default destination (the one `lpstat -d` names; PRINTER, LPDEST,
// the lpoptions files and CUPS_SERVER apply as in every CUPS program), one raw job per printout,
// streamed as it is read. libcups is loaded (dlopen) when the first job starts, and kept.
// Lines are gathered and go to the server in pieces of batchBytes, so that a file of short lines
// prints at the speed of one without line ends.
//
// Every call on the server is bounded: the printer opens its own connection with a timeout rather
// than libcups' shared one, which waits minutes on a server that accepts a connection but does not
// answer, and a call the server has not answered within the server limit fails as "printer not
// ready". The waits go in short steps; after each step the job's stop check is asked (a true answer
// gives the call up: LinePrinter::Stopped), and an end signal (Ctrl-C, SIGTERM, SIGHUP) gives it up
// at once and ends the program (ProgramInterrupted).
//
// A job is printed only when the server has answered its end with success. Every other end takes
// the job back: cancelJob() after a failure (within the server limit) or a stop (within a moment),
// and an end signal or the printer's end with a job open (within a moment, the program is ending).
//
// A queue that is stopped (disabled) or does not accept jobs is refused at the start of the job as
// "printer not ready": CUPS would take the job and hold it without printing, and the user would wait
// for paper that never comes.

#include "host/backend_only.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "host/printer/server_wait.h"
#include "platform/failure.h"
#include "platform/printer.h"

namespace stavorix::platform {

class CupsPrinter final : public LinePrinter {
 public:
  // How long any one call on the print server may wait for it.
  static constexpr double serverTimeoutSeconds = 5.0;
  // How long the printer asks the server to take a job back when it must not wait: after S, and
  // when the program ends.
  static constexpr double quickCancelSeconds = 0.1;
  // Lines are sent on once this many bytes of them are gathered.
  static constexpr std::size_t batchBytes = 32768;

  // The server limit of serverTimeoutSeconds (a test build takes another from the environment, see
  // the source).
  CupsPrinter();
  explicit CupsPrinter(double serverTimeout) : serverTimeout_(serverTimeout) {}
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;
  CupsPrinter(CupsPrinter&&) = delete;
  CupsPrinter& operator=(CupsPrinter&&) = delete;

  void startJob(StopCheck stopWanted) override;
  void printLine(std::string_view cp437) override;
  void printPart(std::string_view cp437) override;
  void finishJob() override;
  void cancelJob() noexcept override;

  // How many writes have gone to the print server since the printer was made (for the tests).
  std::size_t writesSent() const { return writesSent_; }

 private:
  // The next call on the server may wait the server limit from now.
  void startCall();
  // The call that just failed at `place`: ends the program (an end signal, the job taken back at
  // once), passes on a stop (the job taken back at once) or what the stop check threw, or fails
  // with `code`; the job is left to cancelJob().
  [[noreturn]] void failCall(FailurePlace place, FailureCode code, const std::string& detail);
  // Sends what is gathered; false when the connection failed (`status` HTTP_STATUS_ERROR) or the
  // server answered otherwise.
  bool sendGathered(int& status);
  // Ends the document and waits for the server's answer; true only for its success.
  bool endDocument();
  // Closes the job's connection, leaving the job as it is on the server.
  void closeConnection() noexcept;
  // Takes the job back within `seconds`; `ending`: the program is ending.
  void takeBack(double seconds, bool ending) noexcept;

  double serverTimeout_;
  void* http_ = nullptr;  // the http_t of the open job, kept out of this header
  ServerWait wait_;
  std::string destination_;
  int jobId_ = 0;        // the job on the server, until it is printed or taken back
  bool failed_ = false;  // a call of the job failed
  std::string batch_;    // lines gathered, not yet sent
  std::size_t writesSent_ = 0;
};

}  // namespace stavorix::platform
