#include "platform/host_printer.h"

#include <cups/cups.h>

#include <string>

#include "platform/failure.h"

namespace stavorix::platform {
namespace {

http_t* asHttp(void* http) { return static_cast<http_t*>(http); }

// Any wait that runs out gives up at once instead of asking to wait again.
int giveUp(http_t* /*http*/, void* /*data*/) { return 0; }

// libcups would otherwise ask for a password on the terminal, under the curses screen; a server
// that wants one refuses the job instead.
const char* noPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// What the last refusal of the server means for the user: the printer or its server is not there
// or cannot work now, or it refused this job.
FailureCode codeForLastError() {
  switch (cupsLastError()) {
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

bool failed() { return cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

std::string lastErrorText() {
  const char* text = cupsLastErrorString();
  return text != nullptr ? text : "";
}

// The destination's state as the server reported it with the destination.
bool refusesWork(const cups_dest_t& dest) {
  const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  const bool stopped = state != nullptr && std::string(state) == std::to_string(IPP_PSTATE_STOPPED);
  const bool refusing = accepting != nullptr && std::string(accepting) == "false";
  return stopped || refusing;
}

}  // namespace

CupsPrinter::~CupsPrinter() { closeJob(true); }

void CupsPrinter::startJob() {
  closeJob(true);
  cupsSetPasswordCB2(noPassword, nullptr);

  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              static_cast<int>(serverTimeoutSeconds * 1000), nullptr);
  if (http == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "print server not reached");
  }
  httpSetTimeout(http, serverTimeoutSeconds, giveUp, nullptr);
  http_ = http;

  // Asked on our own connection, so that an unanswering server is given up on in time too.
  cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
  if (dest == nullptr) {
    closeJob(false);
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen, "no default printer");
  }
  destination_ = dest->name;
  const bool refuses = refusesWork(*dest);
  cupsFreeDests(1, dest);
  if (refuses) {
    closeJob(false);
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen,
                        "printer " + destination_ + " is stopped or not accepting jobs");
  }

  jobId_ = cupsCreateJob(http, destination_.c_str(), "STAVORIX", 0, nullptr);
  if (jobId_ == 0) {
    const FailureCode code = codeForLastError();
    const std::string detail = lastErrorText();
    closeJob(false);
    throw PlatformError(code, FailurePlace::printerOpen, detail);
  }
  if (cupsStartDocument(http, destination_.c_str(), jobId_, "STAVORIX", CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    const FailureCode code = codeForLastError();
    const std::string detail = lastErrorText();
    // The job exists but has no document: take it away again rather than leave it held.
    cupsCancelJob2(http, destination_.c_str(), jobId_, 0);
    jobId_ = 0;
    closeJob(false);
    throw PlatformError(code, FailurePlace::printerOpen, detail);
  }
}

void CupsPrinter::printLine(std::string_view cp437) {
  if (http_ == nullptr) {
    throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine, "no print job");
  }
  std::string line(cp437);
  line += "\r\n";
  http_t* http = asHttp(http_);
  http_status_t status = cupsWriteRequestData(http, line.data(), line.size());
  // libcups gathers small writes; the line is sent now, so that it has reached the server when this
  // returns and a server that went away is noticed at the line, not at the end of the job.
  if (status == HTTP_STATUS_CONTINUE && httpFlushWrite(http) < 0) status = HTTP_STATUS_ERROR;
  if (status != HTTP_STATUS_CONTINUE) {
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
  cupsFinishDocument(asHttp(http_), destination_.c_str());
  const bool refused = failed();
  const FailureCode code = codeForLastError();
  const std::string detail = lastErrorText();
  closeJob(false);
  if (refused) throw PlatformError(code, FailurePlace::printerFinish, detail);
}

void CupsPrinter::closeJob(bool finish) noexcept {
  if (http_ == nullptr) return;
  // The lines sent so far are printed, as when the job ends normally.
  if (finish && jobId_ != 0) cupsFinishDocument(asHttp(http_), destination_.c_str());
  httpClose(asHttp(http_));
  http_ = nullptr;
  jobId_ = 0;
  destination_.clear();
}

}  // namespace stavorix::platform
