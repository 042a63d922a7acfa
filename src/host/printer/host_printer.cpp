// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/printer/host_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <utility>

#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// libcups, and what it draws in (TLS, Kerberos, D-Bus), take some megabytes of memory, and unloading
// it gives back only part of that; so it is loaded only in the printer's helper process, when its job
// starts, and stays until the helper ends. The functions it calls, one X(name) each, are expanded into
// the fields of CupsLibrary and into their loading.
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
                          1, static_cast<int>(CupsSession::serverTimeoutSeconds * 1000), endSignalFlag());
  if (http != nullptr) cups().httpSetTimeout(http, waitStepSeconds, keepWaiting, &wait);
  return http;
}

}  // namespace

CupsSession::~CupsSession() {
  closeJob(true);
  cancelLeftJob();
}

void CupsSession::startCall() {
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

void CupsSession::endIfInterrupted() {
  if (const int signal = pendingEndSignal(); signal != 0) {
    closeJob(false);
    throw ProgramInterrupted{signal};
  }
}

void CupsSession::failCall(FailurePlace place, FailureCode code, const std::string& detail) {
  endIfInterrupted();
  leaveJob();
  if (wait_.failure) std::rethrow_exception(std::exchange(wait_.failure, nullptr));
  if (wait_.stopped) throw PlatformError(FailureCode::printerNotReady, place, "stopped while waiting");
  throw PlatformError(code, place, detail);
}

void CupsSession::startJob(StopCheck stopWanted) {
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

void CupsSession::printLine(std::string_view cp437) { send(cp437, true); }

void CupsSession::printPart(std::string_view cp437) { send(cp437, false); }

void CupsSession::send(std::string_view cp437, bool endLine) {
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

bool CupsSession::sendGathered(int& status) {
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

void CupsSession::finishJob() {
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

void CupsSession::closeJob(bool finish) noexcept {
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

void CupsSession::leaveJob() noexcept {
  if (jobId_ != 0) {
    leftJob_ = jobId_;
    leftDestination_ = destination_;
  }
  closeJob(false);
}

void CupsSession::cancelLeftJob() noexcept {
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

namespace {

// How long the helper may say nothing before it counts as stuck.
constexpr time_t helperSilenceSeconds = 15;

// What goes between the printer and its helper: a head, then `length` bytes of text.
enum MessageKind : std::int32_t {
  startMessage = 1,   // to the helper: start a job
  partMessage = 3,    // lines (with their ends) and parts of lines, to go on at once
  finishMessage = 4,  // finish the job (or take back the one a failure left)
  answerMessage = 5,  // the stop check's answer (`code` 1: stop)
  endMessage = 6,     // finish what is open and end
  askMessage = 10,    // from the helper: ask the stop check
  doneMessage = 11,   // the request went through
  failedMessage = 12  // it failed with `code` at `place`, the text telling more
};

struct MessageHead {
  std::int32_t kind = 0;
  std::int32_t code = 0;
  std::int32_t place = 0;
  std::int32_t idle = 0;  // the helper holds no job any more
  std::uint64_t writes = 0;
  std::uint64_t length = 0;
};

bool writeAll(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// False at the end of the stream (the other side has gone, or an end signal shut the reading down).
bool readAll(int socket, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(socket, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeMessage(int socket, MessageHead head, std::string_view text) {
  head.length = text.size();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the head goes as its bytes
  return writeAll(socket, reinterpret_cast<const char*>(&head), sizeof head) &&
         writeAll(socket, text.data(), text.size());
}

bool readMessage(int socket, MessageHead& head, std::string& text) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the head comes as its bytes
  if (!readAll(socket, reinterpret_cast<char*>(&head), sizeof head)) return false;
  text.resize(head.length);
  return readAll(socket, text.data(), text.size());
}

FailurePlace placeOf(std::int32_t kind) {
  switch (kind) {
    case startMessage: return FailurePlace::printerOpen;
    case partMessage: return FailurePlace::printerLine;
    default: return FailurePlace::printerFinish;
  }
}

// The helper leaves the signals to the program: the program's handlers (curses, the end signals) are
// not the helper's, and an end signal reaches the helper as the program killing it.
void leaveSignalsToTheProgram() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0) continue;
    const bool own =
        (old.sa_flags & SA_SIGINFO) != 0 || (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL);
    if (!own) continue;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    (void)sigaction(signal, &standard, nullptr);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGPIPE}) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(signal, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Gathers the last lines of a job that is to be finished as it stands; the finish reports nothing.
void sendRest(CupsSession& session, std::string_view text) noexcept {
  try {
    session.printPart(text);
  } catch (...) {
    // The job is then taken back, or closed, by what comes next.
  }
}

// Thrown through the session when the program has gone while the helper asked it something.
struct ProgramGone {};

// The helper: does what the program asks on a CupsSession and answers, until the program says end or
// goes away; then the session finishes what is open, and the helper ends without running anything
// of the program's.
void serveProgram(int socket) {
  {
    CupsSession session;
    auto askProgram = [socket] {
      MessageHead head{};
      head.kind = askMessage;
      std::string text;
      if (!writeMessage(socket, head, {}) || !readMessage(socket, head, text) || head.kind != answerMessage) {
        throw ProgramGone{};
      }
      return head.code != 0;
    };
    MessageHead request{};
    std::string text;
    while (readMessage(socket, request, text)) {
      if (request.kind == endMessage) {
        if (!text.empty()) sendRest(session, text);
        break;
      }
      MessageHead answer{};
      answer.kind = doneMessage;
      std::string detail;
      try {
        switch (request.kind) {
          case startMessage:
            // Lines of an open job that the program had not passed on yet: the job is finished with
            // them, as when a job is left open.
            if (!text.empty()) sendRest(session, text);
            session.startJob(askProgram);
            break;
          case partMessage: session.printPart(text); break;
          default:
            if (!text.empty()) session.printPart(text);
            session.finishJob();
            break;
        }
      } catch (const PlatformError& error) {
        answer.kind = failedMessage;
        answer.code = static_cast<std::int32_t>(error.code());
        answer.place = static_cast<std::int32_t>(error.place());
        detail = error.what();
      } catch (...) {
        answer.kind = failedMessage;
        answer.code = static_cast<std::int32_t>(FailureCode::deviceError);
        answer.place = static_cast<std::int32_t>(placeOf(request.kind));
        detail = "the printer's helper failed";
      }
      answer.idle = session.idle() ? 1 : 0;
      answer.writes = session.writesSent();
      if (!writeMessage(socket, answer, detail)) break;
    }
  }
}

[[noreturn]] void helperMain(int socket) noexcept {
  leaveSignalsToTheProgram();
  try {
    serveProgram(socket);
  } catch (...) {
    // Out of memory: the program sees the helper's end as the job's failure.
  }
  _exit(0);
}

}  // namespace

CupsPrinter::~CupsPrinter() { endHelper(); }

void CupsPrinter::startJob(StopCheck stopWanted) {
  jobOpen_ = false;
  stopWanted_ = std::move(stopWanted);
  if (helper_ < 0) {
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
      throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen,
                          "no socket for the printer");
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ends[0]);
      helperMain(ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
      ::close(ends[0]);
      throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerOpen,
                          "no process for the printer");
    }
    helper_ = child;
    socket_ = ends[0];
    // The helper speaks at every step of its waits, at least once a second, and each of its calls to
    // the server has its own limit: one that says nothing, or takes nothing, for this long is stuck
    // (say, in a lock another thread held when it was made), and is a printer that failed, not a
    // printout that waits for ever.
    const timeval silence{helperSilenceSeconds, 0};
    (void)::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
    (void)::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &silence, sizeof silence);
  }
  request(startMessage, std::exchange(batch_, {}));
  jobOpen_ = true;
}

void CupsPrinter::printLine(std::string_view cp437) { send(cp437, true); }

void CupsPrinter::printPart(std::string_view cp437) { send(cp437, false); }

void CupsPrinter::send(std::string_view cp437, bool endLine) {
  if (!jobOpen_) throw PlatformError(FailureCode::printerNotReady, FailurePlace::printerLine, "no print job");
  batch_.append(cp437);
  if (endLine) batch_.append("\r\n");
  // The helper gets the lines a batch at a time, and sends them on at once, as it would have
  // gathered them itself.
  if (batch_.size() < batchBytes) return;
  jobOpen_ = false;  // until the helper has taken them
  request(partMessage, std::exchange(batch_, {}));
  jobOpen_ = true;
}

void CupsPrinter::finishJob() {
  jobOpen_ = false;
  // Nothing open and nothing to take back: a finish after a failure that left no job.
  if (helper_ < 0) return;
  request(finishMessage, std::exchange(batch_, {}));
}

void CupsPrinter::request(int kind, std::string_view text) {
  if (helper_ < 0) {
    throw PlatformError(FailureCode::printerNotReady, placeOf(kind), "no print job");
  }
  MessageHead head{};
  head.kind = kind;
  ++requestsSent_;
  bool connected = writeMessage(socket_, head, text);
  std::exception_ptr stopFailure;  // what the stop check threw, passed on once the helper has answered
  std::string detail;
  while (connected) {
    // An end signal shuts the reading down, so that the wait below returns at once.
    setEndSignalSocket(socket_);
    if (pendingEndSignal() != 0) ::shutdown(socket_, SHUT_RD);
    connected = readMessage(socket_, head, detail);
    setEndSignalSocket(-1);
    if (const int signal = pendingEndSignal(); signal != 0) {
      ::kill(helper_, SIGKILL);
      endHelper();
      throw ProgramInterrupted{signal};
    }
    if (!connected || head.kind != askMessage) break;
    MessageHead answer{};
    answer.kind = answerMessage;
    answer.code = 1;
    if (!stopFailure) {
      try {
        answer.code = stopWanted_ && stopWanted_() ? 1 : 0;
      } catch (...) {
        stopFailure = std::current_exception();
      }
    }
    connected = writeMessage(socket_, answer, {});
  }
  if (!connected) {
    ::kill(helper_, SIGKILL);
    endHelper();
    if (stopFailure) std::rethrow_exception(stopFailure);
    throw PlatformError(FailureCode::deviceError, placeOf(kind), "the printer's helper ended");
  }
  writesSent_ = helperWritesBefore_ + head.writes;
  if (head.idle != 0) endHelper();
  if (stopFailure) std::rethrow_exception(stopFailure);
  if (head.kind == failedMessage) {
    throw PlatformError(static_cast<FailureCode>(head.code), static_cast<FailurePlace>(head.place), detail);
  }
}

void CupsPrinter::endHelper() noexcept {
  if (helper_ < 0) return;
  MessageHead head{};
  head.kind = endMessage;
  const std::string rest = std::exchange(batch_, {});
  jobOpen_ = false;
  // The helper finishes what is open, within its bounds, and ends; its questions meanwhile are
  // answered "go on", and an end signal cuts the wait short.
  if (writeMessage(socket_, head, rest)) {
    std::string text;
    for (;;) {
      setEndSignalSocket(socket_);
      if (pendingEndSignal() != 0) ::shutdown(socket_, SHUT_RD);
      const bool got = readMessage(socket_, head, text);
      setEndSignalSocket(-1);
      if (!got || pendingEndSignal() != 0) break;
      if (head.kind != askMessage) continue;
      MessageHead answer{};
      answer.kind = answerMessage;
      if (!writeMessage(socket_, answer, {})) break;
    }
  }
  if (pendingEndSignal() != 0) ::kill(helper_, SIGKILL);
  ::close(socket_);
  int status = 0;
  while (::waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
  }
  helperWritesBefore_ = writesSent_;
  helper_ = -1;
  socket_ = -1;
}

}  // namespace stavorix::platform
