// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_cupsd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/file_text.h"

namespace stavorix::host_test {

using testing::ChildOptions;
using testing::readWholeFile;
using testing::runChild;
using testing::startChild;
using testing::stopChild;

namespace {

// Puts real or fake print servers on unix sockets in temporary directories, so that tests can fail
// the printing path on purpose. The CUPS server is configured by two written files, started as a
// child process and asked with lpstat until it answers; the queue and job calls then run the CUPS
// command line tools against its socket. The silent server only listens. The relay runs a thread
// that polls its clients, their server connections and a stop pipe, and stops reading a client
// once its byte limit is reached. Failures in setting up are thrown as std::runtime_error.
constexpr const char* cupsdProgram = "/usr/sbin/cupsd";

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The caller owns the descriptor returned. Socket, bind and listen stop at the first that fails,
// so errno still names that one.
int listenOn(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte of sun_path is never written, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // bind takes every kind of address as a sockaddr.
  auto* any = reinterpret_cast<sockaddr*>(&address);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  const bool ok = fd >= 0 && bind(fd, any, sizeof(address)) == 0 && listen(fd, 16) == 0;
  if (!ok) {
    // Read before close, which may change errno.
    const std::string why = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot listen on " + path + ": " + why);
  }
  return fd;
}

// Gives -1 both when no socket can be made and when nobody accepts at the path; otherwise the
// caller owns the descriptor.
int connectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Moves what `from` has to `to`; false when `from` has ended or either failed.
bool pass(int from, int to, std::size_t limit, std::size_t& passed) {
  std::array<char, 65536> buffer{};
  // `limit` must be above zero: a read of no bytes returns 0, which would be taken for the end of
  // the stream.
  const ssize_t got = read(from, buffer.data(), std::min(buffer.size(), limit));
  if (got <= 0) return false;
  passed += static_cast<std::size_t>(got);
  // A stream socket may take only part of the bytes, so the rest is sent again from where it
  // stopped. MSG_NOSIGNAL turns a peer that has gone into an error return; a SIGPIPE would end the
  // whole test process.
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t now = send(to, buffer.data() + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
    if (now <= 0) return false;
    sent += now;
  }
  return true;
}

// A printer description whose only filter hands the raw bytes through: a raw queue without one
// writes nothing to a file device.
constexpr const char* passThroughPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Test"
*Product: "(Pass-through)"
*ModelName: "Pass-through"
*ShortNickName: "Pass-through"
*NickName: "Pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter: ""
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
)ppd";

}  // namespace

// Names the first program found missing. installed() takes the empty string to mean that all three
// are there.
std::string PrivateCupsd::missing() {
  if (access(cupsdProgram, X_OK) != 0) return "cupsd is not installed (package cups)";
  for (const char* tool : {"/usr/sbin/lpadmin", "/usr/bin/lpstat"}) {
    if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed (package cups-client)";
  }
  return {};
}

PrivateCupsd::PrivateCupsd(const std::string& extraConfig) {
  namespace fs = std::filesystem;
  // Filters run as the unprivileged user of the server, and must reach the spool inside.
  chmod(dir_.path().c_str(), 0755);
  for (const char* sub : {"root", "root/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "home"}) {
    fs::create_directories(dir_ / sub);
  }
  // Set after the directory exists, because the umask would cut a mode given when creating it.
  chmod((dir_ / "out").c_str(), 0777);
  // Must be set before the configuration is written and before clientEnvironment() is called, as
  // both use it.
  socket_ = dir_ / "cups.sock";

  // `extraConfig` comes after the closed Policy block, so its lines are top-level directives; it
  // brings its own line end, as in "MaxRequestSize 1m\n".
  writeText(
      dir_ / "root/cupsd.conf",
      "LogLevel debug\n"
      "Listen " +
          socket_ +
          "\n"
          "Browsing No\n"
          "BrowseLocalProtocols none\n"
          "DefaultAuthType None\n"
          "DefaultEncryption Never\n"
          "WebInterface No\n"
          "MaxJobs 0\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n" +
          extraConfig);
  std::string files = "ServerRoot " + (dir_ / "root") + "\n" + "RequestRoot " + (dir_ / "spool") + "\n" +
                      "TempDir " + (dir_ / "spool/tmp") + "\n" + "CacheDir " + (dir_ / "cache") + "\n" +
                      "StateDir " + (dir_ / "state") + "\n" + "ErrorLog " + (dir_ / "log/error_log") + "\n" +
                      "AccessLog " + (dir_ / "log/access_log") + "\n" + "PageLog " + (dir_ / "log/page_log") +
                      "\n" + "Printcap " + (dir_ / "root/printcap") + "\n" + "FileDevice Yes\n";
  if (geteuid() != 0) {
    // An ordinary user runs the server, and its filters, as itself.
    files += "User " + std::to_string(geteuid()) + "\nGroup " + std::to_string(getegid()) + "\n";
  } else {
    files += "SystemGroup root\n";
  }
  writeText(dir_ / "root/cups-files.conf", files);

  ChildOptions options;
  options.stdoutPath = dir_ / "log/cupsd.out";
  options.stderrPath = dir_ / "log/cupsd.err";
  // With -f the server stays in the foreground, so pid_ is the server itself and not a parent that
  // has already exited; stop() and tests that send it signals rely on that.
  pid_ = startChild({cupsdProgram, "-f", "-c", dir_ / "root/cupsd.conf", "-s", dir_ / "root/cups-files.conf"},
                    options);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  ChildOptions quiet;
  quiet.environment = clientEnvironment();
  // The deadline is looked at only after a failed try, and one try may take 5 seconds, so giving
  // up can come somewhat later than 15 seconds.
  while (runChild({"lpstat", "-h", socket_, "-r"}, quiet, std::chrono::seconds(5)) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string text = log() + readWholeFile(dir_ / "log/cupsd.err");
      // A constructor that throws gets no destructor call, so the child has to be ended here. The
      // logs are read before this, while the temporary directory still exists.
      stop();
      throw std::runtime_error("the private CUPS server did not come up:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

PrivateCupsd::~PrivateCupsd() { stop(); }

// Resetting pid_ makes a second call, such as the destructor's after an explicit stop(), do
// nothing, and keeps a process number that may since have been reused from being signalled.
void PrivateCupsd::stop() {
  if (pid_ > 0) stopChild(pid_);
  pid_ = -1;
}

std::string PrivateCupsd::addFileQueue(const std::string& name) {
  const std::string ppd = dir_ / (name + ".ppd");
  std::string output = dir_ / ("out/" + name + ".prn");
  writeText(ppd, passThroughPpd);
  // -E has to follow -p: there it enables the queue and lets it accept jobs, while before -p it
  // asks for encryption.
  tool("lpadmin", {"-p", name, "-E", "-v", "file://" + output, "-P", ppd});
  return output;
}

void PrivateCupsd::makeDefault(const std::string& name) { tool("lpadmin", {"-d", name}); }

void PrivateCupsd::tool(const std::string& program, std::vector<std::string> arguments) {
  // The program and server go in front of the caller's arguments: makeDefault("TestQueue") becomes
  // lpadmin -h <socket> -d TestQueue.
  arguments.insert(arguments.begin(), {program, "-h", socket_});
  ChildOptions options;
  options.environment = clientEnvironment();
  options.unset = clientUnset();
  options.stdoutPath = dir_ / "log/tool.out";
  options.stderrPath = dir_ / "log/tool.err";
  // A server just started, or busy with the tests beside this one, now and then drops a connection
  // before taking it; the tools are tried again then, a few times.
  for (int attempt = 1;; ++attempt) {
    if (runChild(arguments, options, std::chrono::seconds(20)) == 0) return;
    std::string said = readWholeFile(options.stdoutPath) + readWholeFile(options.stderrPath);
    // Only a failed connection is worth another try; any other error is thrown at once. The fifth
    // failure is thrown too, after four pauses of 200 ms.
    if (attempt == 5 || said.find("Unable to connect") == std::string::npos) {
      throw std::runtime_error(program + " failed: " + said.append("\n").append(log()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::string PrivateCupsd::jobsNotCompleted() {
  ChildOptions options;
  options.environment = clientEnvironment();
  options.unset = clientUnset();
  options.stdoutPath = dir_ / "log/jobs.out";
  options.stderrPath = dir_ / "log/jobs.err";
  // lpstat needs -W before the -o it applies to. A failing call throws, so an empty result means
  // no jobs and not an unanswered question.
  if (runChild({"lpstat", "-h", socket_, "-W", "not-completed", "-o"}, options, std::chrono::seconds(20)) !=
      0) {
    throw std::runtime_error("lpstat failed: " + readWholeFile(options.stderrPath));
  }
  return readWholeFile(options.stdoutPath);
}

std::vector<std::pair<std::string, std::string>> PrivateCupsd::clientEnvironment() const {
  return {{"CUPS_SERVER", socket_}, {"HOME", dir_ / "home"}, {"CUPS_SERVERROOT", dir_ / "root"}};
}

std::string PrivateCupsd::log() const { return readWholeFile(dir_ / "log/error_log"); }

// dir_ is declared before fd_, so the directory exists when the socket is made in it.
SilentPrintServer::SilentPrintServer() : fd_(listenOn(dir_ / "silent.sock")) {}

SilentPrintServer::~SilentPrintServer() { close(fd_); }

std::vector<std::pair<std::string, std::string>> SilentPrintServer::clientEnvironment() const {
  return {{"CUPS_SERVER", dir_ / "silent.sock"}, {"HOME", dir_.path()}, {"CUPS_SERVERROOT", dir_.path()}};
}

bool SilentPrintServer::waitForClient(std::chrono::milliseconds limit) const {
  // A connection waiting in the backlog makes the listening socket readable.
  pollfd listening{fd_, POLLIN, 0};
  // Nothing accepts the connection, so it stays pending and later calls also return true at once.
  // A timeout and a failed poll both give false.
  return poll(&listening, 1, static_cast<int>(limit.count())) > 0;
}

StallingRelay::StallingRelay(std::string server, std::size_t stallAfter)
    : server_(std::move(server)), stallAfter_(stallAfter), listening_(listenOn(dir_ / "relay.sock")) {
  // The pipe must exist before the thread starts, since run() polls its read end from the first
  // round.
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the relay");
  thread_ = std::thread([this] { run(); });
}

// The byte wakes run() from a poll that has no timeout. The descriptors are closed only after the
// join, while no thread can still be using them.
StallingRelay::~StallingRelay() {
  (void)write(stopPipe_[1], "x", 1);
  thread_.join();
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  close(listening_);
}

// Each client gets its own server connection and its own byte count, so one stalled link does not
// hold up the others. If the server cannot be reached, the client is closed and sees the end of
// its connection.
void StallingRelay::accept(std::vector<Link>& links) const {
  const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int upstream = connectTo(server_);
  if (upstream < 0) {
    close(client);
    return;
  }
  links.push_back({client, upstream});
}

bool StallingRelay::serve(Link& link, short fromClient, short fromServer) {
  if (link.sent >= stallAfter_) {
    // A stalled client that has gone (or the program that held it) closes its link too.
    if ((fromClient & (POLLHUP | POLLERR)) != 0) return false;
  } else if (fromClient != 0) {
    // The limit is what is left before the stall, so the count never passes stallAfter_. With
    // 4000, a first read of 1500 bytes leaves at most 2500 for the next, and the link stalls at
    // exactly 4000.
    if (!pass(link.client, link.server, stallAfter_ - link.sent, link.sent)) return false;
    if (link.sent >= stallAfter_) stalled_ = true;
  }
  // Answers do not count towards the stall and go on passing after it; the counter is there only
  // because pass() needs one.
  std::size_t answered = 0;
  return fromServer == 0 || pass(link.server, link.client, SIZE_MAX, answered);
}

void StallingRelay::run() {
  std::vector<Link> links;
  for (;;) {
    // Rebuilt each round in a fixed order: stop pipe, listening socket, then two entries a link.
    // Link 0 has entries 2 and 3, link 1 has 4 and 5, which is how the loop below finds them.
    std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listening_, POLLIN, 0}};
    for (const Link& link : links) {
      // A stalled client is not read again.
      fds.push_back({link.client, static_cast<short>(link.sent < stallAfter_ ? POLLIN : 0), 0});
      fds.push_back({link.server, POLLIN, 0});
    }
    // After an interrupted poll the revents are still the zeros set above, so the round changes
    // nothing and the loop polls again.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    std::vector<Link> kept;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (serve(links[i], fds[2 + 2 * i].revents, fds[3 + 2 * i].revents)) {
        kept.push_back(links[i]);
      } else {
        // Both ends are closed together, so when one side ends, the other sees it too.
        close(links[i].client);
        close(links[i].server);
      }
    }
    links = std::move(kept);
    // Accepting comes last because it appends to `links`; a link added earlier would have no
    // entries in this round's `fds`.
    if ((fds[1].revents & POLLIN) != 0) accept(links);
  }
  // Links still open when the loop ends, stalled ones among them, are closed here, as nothing else
  // holds their descriptors.
  for (const Link& link : links) {
    close(link.client);
    close(link.server);
  }
}

}  // namespace stavorix::host_test
