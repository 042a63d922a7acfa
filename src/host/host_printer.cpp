#include "host/host_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <string>

#include "host/terminal_signals.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

// libcups, and what it draws in (TLS, Kerberos, D-Bus), take some megabytes of memory; the program
// loads it only when the student prints, and most runs never do. The functions it calls, one X(name)
// each, are expanded into the fields of CupsLibrary and into their loading.
// clang-format off
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one list of names for the fields and their loading
#define STAVORIX_CUPS_FUNCTIONS(X)                                                                    \
  X(cupsLastError) X(cupsLastErrorString) X(cupsGetOption) X(cupsSetPasswordCB2) X(httpConnect2)     \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(httpSetTimeout) X(cupsGetNamedDest) X(cupsFreeDests) \
  X(cupsCreateJob) X(cupsStartDocument) X(cupsCancelJob2) X(cupsWriteRequestData) X(httpFlushWrite) \
  X(cupsFinishDocument) X(httpClose) X(httpGetFd)
// clang-format on

struct CupsLibrary {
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
    return true;
  }();
  return loaded;
}

// The functions of libcups, once loadCups() has succeeded.
const CupsLibrary& cups() { return library; }

http_t* asHttp(void* http) { return static_cast<http_t*>(http); }

// libcups waits on the server in steps of this length, and asks keepWaiting() after each step that
// brought nothing: short enough that an end signal is acted on at once.
constexpr double waitStepSeconds = 0.05;

// Waits on while the call has time left (`data` is its end), and never once an end signal has come.
int keepWaiting(http_t* /*http*/, void* data) {
  const auto& callEnds = *static_cast<const std::chrono::steady_clock::time_point*>(data);
  return pendingEndSignal() == 0 && std::chrono::steady_clock::now() < callEnds ? 1 : 0;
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

}  // namespace

CupsPrinter::~CupsPrinter() { closeJob(true); }

void CupsPrinter::startCall() {
  using Clock = std::chrono::steady_clock;
  callEnds_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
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

void CupsPrinter::startJob() {
  closeJob(true);
  if (!loadCups()) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "libcups cannot be loaded");
  }
  cups().cupsSetPasswordCB2(noPassword, nullptr);

  // The connect itself looks at the end signals' flag between its own steps.
  startCall();
  http_t* http =
      cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(),
                          1, static_cast<int>(serverTimeoutSeconds * 1000), endSignalFlag());
  endIfInterrupted();
  if (http == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "print server not reached");
  }
  cups().httpSetTimeout(http, waitStepSeconds, keepWaiting, &callEnds_);
  http_ = http;

  // Asked on our own connection, so that an unanswering server is given up on in time too.
  startCall();
  cups_dest_t* dest = cups().cupsGetNamedDest(http, nullptr, nullptr);
  if (dest == nullptr) {
    endIfInterrupted();
    closeJob(false);
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "no default printer");
  }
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
  if (jobId_ == 0) {
    endIfInterrupted();
    const FailureCode code = codeForLastError();
    const std::string detail = lastErrorText();
    closeJob(false);
    throw PlatformError(code, FailurePlace::printerOpen, detail);
  }
  startCall();
  if (cups().cupsStartDocument(http, destination_.c_str(), jobId_, "STAVORIX", CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    const FailureCode code = codeForLastError();
    const std::string detail = lastErrorText();
    // The job exists but has no document: take it away again rather than leave it held.
    if (pendingEndSignal() == 0) {
      startCall();
      cups().cupsCancelJob2(http, destination_.c_str(), jobId_, 0);
    }
    jobId_ = 0;
    endIfInterrupted();
    closeJob(false);
    throw PlatformError(code, FailurePlace::printerOpen, detail);
  }
}

void CupsPrinter::printLine(std::string_view cp437) { send(cp437, true); }

void CupsPrinter::printPart(std::string_view cp437) { send(cp437, false); }

void CupsPrinter::send(std::string_view cp437, bool endLine) {
  if (http_ == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine, "no print job");
  }
  http_t* http = asHttp(http_);
  startCall();
  // Nothing is written for an empty text: a write of no bytes would end the document.
  http_status_t status = HTTP_STATUS_CONTINUE;
  if (!cp437.empty()) status = cups().cupsWriteRequestData(http, cp437.data(), cp437.size());
  if (status == HTTP_STATUS_CONTINUE && endLine) status = cups().cupsWriteRequestData(http, "\r\n", 2);
  // libcups gathers small writes; the line is sent now, so that it has reached the server when this
  // returns and a server that went away is noticed at the line, not at the end of the job.
  if (status == HTTP_STATUS_CONTINUE && cups().httpFlushWrite(http) < 0) status = HTTP_STATUS_ERROR;
  if (status != HTTP_STATUS_CONTINUE) {
    endIfInterrupted();
    // HTTP_STATUS_ERROR: the connection itself failed or timed out; anything else is the server's
    // answer to the request, which then has ended.
    const FailureCode code =
        status == HTTP_STATUS_ERROR ? FailureCode::deviceError : FailureCode::printerRefused;
    const std::string detail = lastErrorText();
    closeJob(false);
    throw PlatformError(code, FailurePlace::printerLine, detail);
  }
}

void CupsPrinter::finishJob() {
  if (http_ == nullptr) return;
  startCall();
  cups().cupsFinishDocument(asHttp(http_), destination_.c_str());
  const bool refused = failed();
  endIfInterrupted();
  const FailureCode code = codeForLastError();
  const std::string detail = lastErrorText();
  closeJob(false);
  if (refused) throw PlatformError(code, FailurePlace::printerFinish, detail);
}

void CupsPrinter::closeJob(bool finish) noexcept {
  if (http_ == nullptr) return;
  // The lines sent so far are printed, as when the job ends normally. After an end signal this
  // waits for no answer.
  if (finish && jobId_ != 0) {
    startCall();
    cups().cupsFinishDocument(asHttp(http_), destination_.c_str());
  }
  setEndSignalSocket(-1);
  cups().httpClose(asHttp(http_));
  http_ = nullptr;
  jobId_ = 0;
  destination_.clear();
}

}  // namespace stavorix::platform
