// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer's side of libcups: the library, loaded at the first printout and kept (what it loads,
// TLS, Kerberos, D-Bus, would not all go if it were unloaded), and connections to the print server
// whose every wait is bounded and can be cut short.

#include "host/backend_only.h"

#include <cups/cups.h>

#include <string>

#include "host/printer/server_wait.h"
#include "host/shared_library.h"
#include "platform/failure.h"

namespace stavorix::platform {

// clang-format off
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one list of names for the fields and their finding
#define STAVORIX_CUPS_FUNCTIONS(X)                                                                    \
  X(cupsLastError) X(cupsLastErrorString) X(cupsGetOption) X(cupsSetPasswordCB2) X(httpConnect2)     \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(httpSetTimeout) X(cupsGetNamedDest) X(cupsFreeDests) \
  X(cupsCreateJob) X(cupsStartDocument) X(cupsCancelJob2) X(cupsWriteRequestData) X(httpFlushWrite) \
  X(cupsGetResponse) X(ippGetStatusCode) X(ippDelete) X(httpClose) X(httpGetFd) X(ippNewRequest)       \
  X(ippAddString) X(cupsUser) X(httpClearFields) X(httpSetField) X(httpSetLength) X(ippLength)       \
  X(httpPost) X(ippWrite)
// clang-format on

struct CupsFunctions {
  STAVORIX_CUPS_FUNCTIONS(STAVORIX_FUNCTION_FIELD)
  bool findIn(const SharedLibrary& library) {
    bool found = true;
    STAVORIX_CUPS_FUNCTIONS(STAVORIX_FIND_FUNCTION)
    return found;
  }
};

// Loads libcups the first time; false when it, or one of its functions, is not there.
bool loadCups();
// Its functions, once loadCups() has said true.
const CupsFunctions& cups();

// Connects to the server, waiting at most what `wait` allows; nullptr when it cannot. The
// connection's waits go by `wait` from then on.
http_t* connectToServer(ServerWait& wait);

// How a job is taken back.
struct CancelWait {
  double seconds = 0;       // the most the connection (and the answer) may take
  bool awaitAnswer = true;  // false: in a hurry, the request sent whole and its answer waited for
                            // only within `seconds`
  bool ending = false;      // the program is ending: an end signal cuts nothing short
};
// Takes job `job` of `destination` back on a connection of its own.
void cancelOnServer(const std::string& destination, int job, const CancelWait& how) noexcept;

// What the last refusal of the server means for the user: the printer or its server is not there
// or cannot work now, or it refused this job.
FailureCode codeForLastError();
bool lastCallFailed();
std::string lastErrorText();

// The destination's state, as the server reported it with the destination: stopped (disabled) or
// not accepting jobs.
bool refusesWork(const cups_dest_t& dest);

}  // namespace stavorix::platform
