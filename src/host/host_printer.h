#pragma once
// The printer on the host: the CUPS default destination (the one `lpstat -d` names; PRINTER, LPDEST,
// the lpoptions files and CUPS_SERVER apply as in every CUPS program), one raw job per printout
// streamed a line at a time.
//
// Every call on the server is bounded to a few seconds: the printer opens its own connection with a
// timeout rather than libcups' shared one, which waits minutes on a server that accepts a connection
// but does not answer. The waits go in short steps, and an end signal (Ctrl-C, SIGTERM, SIGHUP) gives
// up the one in progress at once and ends the program (ProgramInterrupted).
//
// A queue that is stopped (disabled) or does not accept jobs is refused at the start of the job as
// "printer not ready": CUPS would take the job and hold it without printing, and the user would wait
// for paper that never comes. A job left open when the printer is told to start another or goes away
// is finished with the lines sent so far.

#include "host/backend_only.h"

#include <chrono>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace stavorix::platform {

class CupsPrinter final : public LinePrinter {
 public:
  // How long any one call on the print server may wait for it.
  static constexpr double serverTimeoutSeconds = 5.0;

  CupsPrinter() = default;
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;
  CupsPrinter(CupsPrinter&&) = delete;
  CupsPrinter& operator=(CupsPrinter&&) = delete;

  void startJob() override;
  void printLine(std::string_view cp437) override;
  void printPart(std::string_view cp437) override;
  void finishJob() override;

 private:
  // The next call on the server may wait until serverTimeoutSeconds from now.
  void startCall();
  // Throws ProgramInterrupted, with the connection closed, when an end signal has come: the call that
  // just failed was given up for it.
  void endIfInterrupted();
  void send(std::string_view cp437, bool endLine);
  // Closes the connection; the job is finished first unless `finish` is false (the connection is
  // already broken, so there is nobody to tell).
  void closeJob(bool finish) noexcept;

  void* http_ = nullptr;  // the http_t of the open job, kept out of this header
  std::chrono::steady_clock::time_point callEnds_{};
  std::string destination_;
  int jobId_ = 0;
};

}  // namespace stavorix::platform
