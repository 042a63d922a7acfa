// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/printer/cups_server.h"

#include <sys/socket.h>

#include <algorithm>

#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

// Filled by the first loadCups() and kept for the rest of the run: never unloaded, not even at the
// exit, when what libcups holds (its state for the calling thread, say) is still in use.
LoadedLibrary<CupsFunctions>& keptLibrary() {
  // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): filled by the first printout
  static auto* const kept = new LoadedLibrary<CupsFunctions>();
  return *kept;
}

// libcups waits on the server in steps of this length, and asks keepWaiting() after each step that
// brought nothing: short enough that an end signal or the stop check is acted on at once.
constexpr double waitStepSeconds = 0.05;

int keepWaiting(http_t* /*http*/, void* data) { return static_cast<ServerWait*>(data)->goOn() ? 1 : 0; }

// libcups would otherwise ask for a password on the terminal, over the screen; a server that wants
// one refuses the job instead.
const char* noPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

}  // namespace

bool loadCups() {
  static const bool loaded = [] {
    if (!keptLibrary().load("libcups.so.2")) return false;
    keptLibrary().functions().cupsSetPasswordCB2(noPassword, nullptr);
    return true;
  }();
  return loaded;
}

const CupsFunctions& cups() { return keptLibrary().functions(); }

void ServerWait::allow(double seconds) {
  ends = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool ServerWait::goOn() {
  if (heedEndSignals && pendingEndSignal() != 0) return false;
  if (Clock::now() >= ends || stopped || failure) return false;
  if (!stopWanted) return true;
  try {
    stopped = stopWanted();
  } catch (...) {
    failure = std::current_exception();
  }
  return !stopped && !failure;
}

http_t* connectToServer(ServerWait& wait) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(wait.ends - ServerWait::Clock::now());
  const int milliseconds = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
  // The connect itself looks at the end signals' flag between its own steps.
  http_t* http =
      cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(),
                          1, milliseconds, wait.heedEndSignals ? endSignalFlag() : nullptr);
  if (http != nullptr) cups().httpSetTimeout(http, waitStepSeconds, keepWaiting, &wait);
  return http;
}

namespace {

// Asks for job `job` to be cancelled without "Expect: 100-continue", the request whole at once: a
// server that has stopped finds all of it waiting when it goes on, and libcups does not wait the
// second it gives a server to say "continue". The answer is waited for as `http`'s waits allow.
void sendCancel(http_t* http, int job) {
  ipp_t* request = cups().ippNewRequest(IPP_OP_CANCEL_JOB);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups().cupsUser());
  cups().httpClearFields(http);
  cups().httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  cups().httpSetLength(http, cups().ippLength(request));
  bool sent = cups().httpPost(http, "/jobs/") == 0;
  for (ipp_state_t state = IPP_STATE_IDLE; sent && state != IPP_STATE_DATA;) {
    state = cups().ippWrite(http, request);
    sent = state != IPP_STATE_ERROR;
  }
  sent = sent && cups().httpFlushWrite(http) >= 0;
  cups().ippDelete(request);
  if (sent) cups().ippDelete(cups().cupsGetResponse(http, "/jobs/"));
}

}  // namespace

void cancelOnServer(const std::string& destination, int job, const CancelWait& how) noexcept {
  if (job == 0 || !keptLibrary().loaded()) return;
  // Nothing to ask on the way: the job is given up already.
  ServerWait wait;
  wait.heedEndSignals = !how.ending;
  wait.allow(how.seconds);
  http_t* http = connectToServer(wait);
  if (http == nullptr) return;
  // An end signal cuts the wait short; the request has gone by then.
  if (!how.ending) setEndSignalSocket(cups().httpGetFd(http));
  if (how.awaitAnswer) {
    // With time to spare, as every CUPS program asks (libcups answers a server that wants the
    // user to prove who they are).
    (void)cups().cupsCancelJob2(http, destination.c_str(), job, 0);
  } else {
    sendCancel(http, job);
  }
  setEndSignalSocket(-1);
  cups().httpClose(http);
}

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

bool lastCallFailed() { return cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING; }

std::string lastErrorText() {
  const char* text = cups().cupsLastErrorString();
  return text != nullptr ? text : "";
}

bool refusesWork(const cups_dest_t& dest) {
  const char* state = cups().cupsGetOption("printer-state", dest.num_options, dest.options);
  const char* accepting = cups().cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  const bool stopped = state != nullptr && std::string(state) == std::to_string(IPP_PSTATE_STOPPED);
  const bool refusing = accepting != nullptr && std::string(accepting) == "false";
  return stopped || refusing;
}

}  // namespace stavorix::platform
