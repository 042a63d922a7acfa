// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <string>
#include <utility>

#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// libcups, and what it draws in (TLS, Kerberos, D-Bus), take some megabytes of memory; the program
// loads it only when the student prints, and most runs never do. Once loaded it stays: libcups keeps
// state of its own for the thread that called it (some hundred kilobytes), which only the end of
// that thread frees, so each unloading would leave that much behind for good. The functions it
// calls, one X(name) each, are expanded into the fields of CupsLibrary and into their loading.
// clang-format off
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one list of names for the fields and their loading
#define STAVORIX_CUPS_FUNCTIONS(X)                                                                    \
  X(cupsLastError) X(cupsLastErrorString) X(cupsGetOption) X(cupsSetPasswordCB2) X(httpConnect2)     \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(httpSetTimeout) X(cupsGetNamedDest) X(cupsFreeDests) \
  X(cupsCreateJob) X(cupsStartDocument) X(cupsCancelJob2) X(cupsWriteRequestData) X(httpFlushWrite) \
  X(cupsFinishDocument) X(httpClose) X(httpGetFd)
// clang-format on

struct CupsLibrary {
  void* handle = nullptr;
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage,bugprone-macro-parentheses): a field named as its function
#define STAVORIX_CUPS_FIELD(name) decltype(&::name) name = nullptr;
  STAVORIX_CUPS_FUNCTIONS(STAVORIX_CUPS_FIELD)
#undef STAVORIX_CUPS_FIELD
};

// Looks `name` up in the loaded library; false when it is not there.
template <typename Function>
bool loadFunction(void* handle, const char* name, Function& function) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives every function as a void*
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// Filled once, by the first loadCups(), and read only through cups() after that.
CupsLibrary library;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): filled at run time

// Loads libcups the first time; false when it or one of its functions is not there.
bool loadCups() {
  static const bool loaded = [] {
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the loading of each function of the table
#define STAVORIX_CUPS_LOAD(name) \
  if (!loadFunction(handle, #name, library.name)) return false;
    STAVORIX_CUPS_FUNCTIONS(STAVORIX_CUPS_LOAD)
#undef STAVORIX_CUPS_LOAD
    library.handle = handle;
    return true;
  }();
  return loaded;
}

// The functions of libcups, once loadCups() has succeeded.
const CupsLibrary& cups() { return library; }

http_t* asHttp(void* http) { return static_cast<http_t*>(http); }

// libcups waits on the server in steps of this length, and asks keepWaiting() after each step that
// brought nothing: short enough that an end signal or the stop check is acted on at once.
constexpr double waitStepSeconds = 0.05;

// Waits on while the call has time left (`data` is its PrinterWait) and the stop check does not say
// otherwise, and never once an end signal has come. libcups is C: nothing may be thrown through it.
int keepWaiting(http_t* /*http*/, void* data) {
  auto& wait = *static_cast<PrinterWait*>(data);
  if (pendingEndSignal() != 0 || Clock::now() >= wait.callEnds) return 0;
  if (wait.stopped || wait.failure) return 0;
  if (!wait.stopWanted) return 1;
  try {
    wait.stopped = wait.stopWanted();
  } catch (...) {
    wait.failure = std::current_exception();
  }
  return wait.stopped || wait.failure ? 0 : 1;
}

// libcups would otherwise ask for a password on the terminal, under the curses screen; a server
// that wants one refuses the job instead.
const char* noPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// What the last refusal of the server means for the user: the printer or its server is not there
// or cannot work now, or it refused this job.
FailureCode codeForLastError() {
  switch (cups().cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_INTERNAL:  // also what libcups reports when the connection fails
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_DEVICE:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_BUSY: return FailureCode::printerNotReady;
    default: return FailureCode::printerRefused;
  }
}

bool failed() { return cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

std::string lastErrorText() {
  const char* text = cups().cupsLastErrorString();
  return text != nullptr ? text : "";
}

// The destination's state as the server reported it with the destination.
bool refusesWork(const cups_dest_t& dest) {
  const char* state = cups().cupsGetOption("printer-state", dest.num_options, dest.options);
  const char* accepting = cups().cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  const bool stopped = state != nullptr && std::string(state) == std::to_string(IPP_PSTATE_STOPPED);
  const bool refusing = accepting != nullptr && std::string(accepting) == "false";
  return stopped || refusing;
}

// Connects to the server within the printer's bound; nullptr when it cannot.
http_t* connectToServer(PrinterWait& wait) {
  // The connect itself looks at the end signals' flag between its own steps.
  http_t* http =
      cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(),
                          1, static_cast<int>(CupsPrinter::serverTimeoutSeconds * 1000), endSignalFlag());
  if (http != nullptr) cups().httpSetTimeout(http, waitStepSeconds, keepWaiting, &wait);
  return http;
}

}  // namespace

CupsPrinter::~CupsPrinter() {
  closeJob(true);
  cancelLeftJob();
}

void CupsPrinter::startCall() {
  wait_.callEnds = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(serverTimeoutSeconds));
  if (http_ == nullptr) return;
  // Some waits of libcups take no steps: an end signal shuts the reading of the connection down, so
  // that they return at once too. libcups may connect again within a call, which is why the socket is
  // looked up each time; the program has no other socket whose number it could take meanwhile.
  const int socket = cups().httpGetFd(asHttp(http_));
  setEndSignalSocket(socket);
  if (pendingEndSignal() != 0 && socket >= 0) ::shutdown(socket, SHUT_RD);
}

void CupsPrinter::endIfInterrupted() {
  if (const int signal = pendingEndSignal(); signal != 0) {
    closeJob(false);
    throw ProgramInterrupted{signal};
  }
}

void CupsPrinter::failCall(FailurePlace place, FailureCode code, const std::string& detail) {
  endIfInterrupted();
  leaveJob();
  if (wait_.failure) std::rethrow_exception(std::exchange(wait_.failure, nullptr));
  if (wait_.stopped) throw PlatformError(FailureCode::printerNotReady, place, "stopped while waiting");
  throw PlatformError(code, place, detail);
}

void CupsPrinter::startJob(StopCheck stopWanted) {
  closeJob(true);
  cancelLeftJob();
  if (!loadCups()) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "libcups cannot be loaded");
  }
  cups().cupsSetPasswordCB2(noPassword, nullptr);
  wait_ = {};
  wait_.stopWanted = std::move(stopWanted);

  startCall();
  http_t* http = connectToServer(wait_);
  endIfInterrupted();
  if (http == nullptr) {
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
    closeJob(false);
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

void CupsPrinter::printLine(std::string_view cp437) { send(cp437, true); }

void CupsPrinter::printPart(std::string_view cp437) { send(cp437, false); }

void CupsPrinter::send(std::string_view cp437, bool endLine) {
  if (http_ == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine, "no print job");
  }
  batch_.append(cp437);
  if (endLine) batch_.append("\r\n");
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

void CupsPrinter::finishJob() {
  if (http_ == nullptr) {
    // After a failure: the job is taken back.
    cancelLeftJob();
    return;
  }
  if (int status = 0; !sendGathered(status)) {
    failCall(FailurePlace::printerFinish,
             status == HTTP_STATUS_ERROR ? FailureCode::deviceError : FailureCode::printerRefused,
             lastErrorText());
  }
  startCall();
  cups().cupsFinishDocument(asHttp(http_), destination_.c_str());
  if (failed() || wait_.stopped || wait_.failure) {
    failCall(FailurePlace::printerFinish, codeForLastError(), lastErrorText());
  }
  endIfInterrupted();
  closeJob(false);
}

void CupsPrinter::closeJob(bool finish) noexcept {
  if (http_ == nullptr) return;
  // The lines sent so far are printed, as when the job ends normally. After an end signal this
  // waits for no answer.
  if (finish && jobId_ != 0) {
    int status = 0;
    if (sendGathered(status)) {
      startCall();
      cups().cupsFinishDocument(asHttp(http_), destination_.c_str());
    }
  }
  setEndSignalSocket(-1);
  cups().httpClose(asHttp(http_));
  http_ = nullptr;
  jobId_ = 0;
  batch_.clear();
  destination_.clear();
}

void CupsPrinter::leaveJob() noexcept {
  if (jobId_ != 0) {
    leftJob_ = jobId_;
    leftDestination_ = destination_;
  }
  closeJob(false);
}

void CupsPrinter::cancelLeftJob() noexcept {
  const int job = std::exchange(leftJob_, 0);
  const std::string destination = std::exchange(leftDestination_, {});
  // A program that is ending waits for nothing more.
  if (job == 0 || pendingEndSignal() != 0 || cups().handle == nullptr) return;
  // Nothing to ask on the way: the job is given up already.
  PrinterWait wait;
  wait.callEnds = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(serverTimeoutSeconds));
  http_t* http = connectToServer(wait);
  if (http == nullptr) return;
  const int socket = cups().httpGetFd(http);
  setEndSignalSocket(socket);
  wait.callEnds = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(serverTimeoutSeconds));
  cups().cupsCancelJob2(http, destination.c_str(), job, 0);
  setEndSignalSocket(-1);
  cups().httpClose(http);
}

}  // namespace stavorix::platform
