// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/printer/host_printer.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "host/printer/cups_server.h"
#include "host/terminal_signals.h"
#include "host/test_hooks.h"

namespace stavorix::platform {
namespace {

http_t* asHttp(void* http) { return static_cast<http_t*>(http); }

// The server limit, which the tests of servers that stall shorten (test_hooks.h).
double defaultServerTimeout() {
  return testShortened("STAVORIX_TEST_SERVER_TIMEOUT", CupsPrinter::serverTimeoutSeconds);
}

}  // namespace

CupsPrinter::CupsPrinter() : CupsPrinter(defaultServerTimeout()) {}

// A job still open when the printer goes (an end signal or another failure ends the program on the
// way) is not printed half: it is taken back, at once.
CupsPrinter::~CupsPrinter() { takeBack(quickCancelSeconds, true); }

void CupsPrinter::startCall() {
  wait_.allow(serverTimeout_);
  if (http_ == nullptr) return;
  // Some waits of libcups take no steps: an end signal shuts the reading of the connection down, so
  // that they return at once too. libcups may connect again within a call, which is why the socket is
  // looked up each time; the program has no other socket whose number it could take meanwhile.
  const int socket = cups().httpGetFd(asHttp(http_));
  setEndSignalSocket(socket);
  if (pendingEndSignal() != 0 && socket >= 0) ::shutdown(socket, SHUT_RD);
}

void CupsPrinter::failCall(FailurePlace place, FailureCode code, const std::string& detail) {
  if (const int signal = pendingEndSignal(); signal != 0) {
    takeBack(quickCancelSeconds, true);
    throw ProgramInterrupted{signal};
  }
  if (wait_.stopped) {
    takeBack(quickCancelSeconds, false);
    throw Stopped{};
  }
  failed_ = true;
  closeConnection();
  if (wait_.failure) std::rethrow_exception(std::exchange(wait_.failure, nullptr));
  throw PlatformError(code, place, detail);
}

void CupsPrinter::startJob(StopCheck stopWanted) {
  // A job still open is not printed half.
  takeBack(quickCancelSeconds, false);
  if (!loadCups()) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "libcups cannot be loaded");
  }
  wait_ = {};
  wait_.stopWanted = std::move(stopWanted);
  failed_ = false;

  startCall();
  http_t* http = connectToServer(wait_);
  if (http == nullptr) {
    if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "print server not reached");
  }
  http_ = http;

  // Asked on our own connection, so that an unanswering server is given up on in time too.
  startCall();
  cups_dest_t* dest = cups().cupsGetNamedDest(http, nullptr, nullptr);
  if (dest == nullptr)
    failCall(FailurePlace::printerOpen, FailureCode::printerNotReady, "no default printer");
  destination_ = dest->name;
  const bool refuses = refusesWork(*dest);
  cups().cupsFreeDests(1, dest);
  if (refuses) {
    closeConnection();
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen,
                        "printer " + destination_ + " is stopped or not accepting jobs");
  }

  startCall();
  jobId_ = cups().cupsCreateJob(http, destination_.c_str(), "STAVORIX", 0, nullptr);
  if (jobId_ == 0) failCall(FailurePlace::printerOpen, codeForLastError(), lastErrorText());
  startCall();
  if (cups().cupsStartDocument(http, destination_.c_str(), jobId_, "STAVORIX", CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    // The job exists but has no document: it is taken back rather than left held.
    failCall(FailurePlace::printerOpen, codeForLastError(), lastErrorText());
  }
}

void CupsPrinter::printLine(std::string_view cp437) {
  printPart(cp437);
  batch_.append("\r\n");
}

void CupsPrinter::printPart(std::string_view cp437) {
  if (http_ == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine, "no print job");
  }
  // The line end printLine adds may go with the next batch.
  batch_.append(cp437);
  if (batch_.size() < batchBytes) return;
  if (int status = 0; !sendGathered(status)) {
    // HTTP_STATUS_ERROR: the connection itself failed or timed out; anything else is the server's
    // answer to the request, which then has ended.
    failCall(FailurePlace::printerLine,
             status == HTTP_STATUS_ERROR ? FailureCode::deviceError : FailureCode::printerRefused,
             lastErrorText());
  }
}

bool CupsPrinter::sendGathered(int& status) {
  if (batch_.empty()) return true;
  http_t* http = asHttp(http_);
  startCall();
  // Never a write of no bytes (that would end the document): an empty batch is not sent.
  http_status_t sent = cups().cupsWriteRequestData(http, batch_.data(), batch_.size());
  // libcups gathers writes too; they are sent now, so that a server that went away is noticed here.
  if (sent == HTTP_STATUS_CONTINUE && cups().httpFlushWrite(http) < 0) sent = HTTP_STATUS_ERROR;
  ++writesSent_;
  batch_.clear();
  status = sent;
  return sent == HTTP_STATUS_CONTINUE;
}

bool CupsPrinter::endDocument() {
  startCall();
  // The end of the document, then the server's answer to the whole request: only an answer that
  // says it took the document counts. No answer within the limit (a server that stopped taking the
  // document, or stopped answering) is no success, whatever libcups last noted.
  ipp_t* answer = cups().cupsGetResponse(asHttp(http_), ("/printers/" + destination_).c_str());
  const bool accepted = answer != nullptr && cups().ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
  cups().ippDelete(answer);
  return accepted;
}

void CupsPrinter::finishJob() {
  if (http_ == nullptr) return;
  if (int status = 0; !sendGathered(status)) {
    failCall(FailurePlace::printerFinish,
             status == HTTP_STATUS_ERROR ? FailureCode::deviceError : FailureCode::printerRefused,
             lastErrorText());
  }
  if (!endDocument()) {
    failCall(FailurePlace::printerFinish,
             lastCallFailed() ? codeForLastError() : FailureCode::printerNotReady,
             lastCallFailed() ? lastErrorText() : "the server did not take the document");
  }
  // Printed: nothing to take back.
  jobId_ = 0;
  closeConnection();
}

void CupsPrinter::cancelJob() noexcept { takeBack(failed_ ? serverTimeout_ : quickCancelSeconds, false); }

void CupsPrinter::closeConnection() noexcept {
  batch_.clear();
  if (http_ == nullptr) return;
  setEndSignalSocket(-1);
  // Whatever libcups still holds of the document is not sent: the connection is shut at once, and
  // the close waits for nothing.
  if (const int socket = cups().httpGetFd(asHttp(http_)); socket >= 0) ::shutdown(socket, SHUT_RDWR);
  cups().httpClose(asHttp(http_));
  http_ = nullptr;
}

void CupsPrinter::takeBack(double seconds, bool ending) noexcept {
  closeConnection();
  const int job = std::exchange(jobId_, 0);
  // In a hurry (S, the end), the request is sent whole and its answer awaited only a moment: a server
  // that has stopped reads it when it goes on.
  const bool endSignal = pendingEndSignal() != 0;
  const bool quick = endSignal || seconds <= quickCancelSeconds;
  cancelOnServer(destination_, job,
                 {quick ? std::min(seconds, quickCancelSeconds) : seconds, !quick, ending || endSignal});
  destination_.clear();
  failed_ = false;
}

}  // namespace stavorix::platform
