// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_cupsd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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

// Runs a CUPS server of its own for a test, with configuration, spool, logs and queue output all
// in one directory and a Unix socket in it as the way in. Construction writes both configuration
// files, starts cupsd and returns once lpstat gets an answer, so queues can be added right after
// it. Queue set-up and job listing go through the CUPS command line tools aimed at that socket,
// and their failures come back as exceptions. A second, much smaller server only listens, for
// clients that must meet one that never replies.
constexpr const char* cupsdProgram = "/usr/sbin/cupsd";

// A failed open leaves the stream in a failed state, so the one check after the write covers the
// open as well.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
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

bool PrivateCupsd::installed() { return access(cupsdProgram, X_OK) == 0; }

// The extra configuration goes in as it stands at the end of cupsd.conf, so it has to be whole
// lines, as in "MaxRequestSize 1m\n". A throw from here means the destructor will not run.
PrivateCupsd::PrivateCupsd(const std::string& extraConfig) {
  namespace fs = std::filesystem;
  // Filters run as the unprivileged user of the server, and must reach the spool inside.
  chmod(dir_.path().c_str(), 0755);
  for (const char* sub : {"root", "root/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "home"}) {
    fs::create_directories(dir_ / sub);
  }
  // The mode is set after creation because the umask would cut it down; whichever user writes a
  // queue's output must be able to create files here.
  chmod((dir_ / "out").c_str(), 0777);
  socket_ = dir_ / "cups.sock";

  // The open default policy lets lpadmin and the other tools change queues without a password.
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
  // FileDevice is what makes cupsd accept the file: addresses that addFileQueue gives its queues.
  std::string files = "ServerRoot " + (dir_ / "root") + "\n" + "RequestRoot " + (dir_ / "spool") + "\n" +
                      "TempDir " + (dir_ / "spool/tmp") + "\n" + "CacheDir " + (dir_ / "cache") + "\n" +
                      "StateDir " + (dir_ / "state") + "\n" + "ErrorLog " + (dir_ / "log/error_log") + "\n" +
                      "AccessLog " + (dir_ / "log/access_log") + "\n" + "PageLog " + (dir_ / "log/page_log") +
                      "\n" + "Printcap " + (dir_ / "root/printcap") + "\n" + "FileDevice Yes\n";
  if (geteuid() != 0) {
    // An ordinary user runs the server, and its filters, as itself.
    files += "User " + std::to_string(geteuid()) + "\nGroup " + std::to_string(getegid()) + "\n";
  } else {
    // Under root, User and Group keep the server's built-in defaults, so filters do not run as
    // root.
    files += "SystemGroup root\n";
  }
  writeText(dir_ / "root/cups-files.conf", files);

  ChildOptions options;
  options.stdoutPath = dir_ / "log/cupsd.out";
  options.stderrPath = dir_ / "log/cupsd.err";
  // With -f the server stays in the foreground, so this pid is the server's own: stop() ends it
  // and a test can send it SIGSTOP.
  pid_ = startChild({cupsdProgram, "-f", "-c", dir_ / "root/cupsd.conf", "-s", dir_ / "root/cups-files.conf"},
                    options);

  // A started process is not yet a listening one. The deadline is looked at only after a failed
  // try, and a try may take five seconds, so the wait can last some 20 seconds instead of 15.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  ChildOptions quiet;
  quiet.environment = clientEnvironment();
  while (runChild({"lpstat", "-h", socket_, "-r"}, quiet, std::chrono::seconds(5)) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string text = log() + readWholeFile(dir_ / "log/cupsd.err");
      // The destructor does not run for a half-built object, so the server would outlive the test
      // without this call.
      stop();
      throw std::runtime_error("the private CUPS server did not come up:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

PrivateCupsd::~PrivateCupsd() { stop(); }

// May be called more than once: a test stops the server in mid-job and the destructor calls again.
// The pid is cleared so that a number since given to another process is not signalled.
void PrivateCupsd::stop() {
  if (pid_ > 0) stopChild(pid_);
  pid_ = -1;
}

// Returns the path where the printed bytes arrive: for "TestQueue" that is out/TestQueue.prn. The
// -E after -p enables the queue and lets it accept jobs.
std::string PrivateCupsd::addFileQueue(const std::string& name) {
  const std::string ppd = dir_ / (name + ".ppd");
  std::string output = dir_ / ("out/" + name + ".prn");
  writeText(ppd, passThroughPpd);
  tool("lpadmin", {"-p", name, "-E", "-v", "file://" + output, "-P", ppd});
  return output;
}

void PrivateCupsd::makeDefault(const std::string& name) { tool("lpadmin", {"-d", name}); }

void PrivateCupsd::tool(const std::string& program, std::vector<std::string> arguments) {
  // The result reads, for example, lpadmin -h <socket> -d TestQueue.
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
    // Only a lost connection is worth another try; a different error is thrown at once. At most
    // five tries are made, with four pauses between them.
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
  // A failing lpstat throws, because an empty result would read as "no job left" to a test waiting
  // for the queue to drain.
  if (runChild({"lpstat", "-h", socket_, "-W", "not-completed", "-o"}, options, std::chrono::seconds(20)) !=
      0) {
    throw std::runtime_error("lpstat failed: " + readWholeFile(options.stderrPath));
  }
  return readWholeFile(options.stdoutPath);
}

std::vector<std::pair<std::string, std::string>> PrivateCupsd::clientEnvironment() const {
  // HOME and CUPS_SERVERROOT keep the clients from picking up the user's or the machine's own CUPS
  // settings, such as a default printer.
  return {{"CUPS_SERVER", socket_}, {"HOME", dir_ / "home"}, {"CUPS_SERVERROOT", dir_ / "root"}};
}

std::string PrivateCupsd::log() const { return readWholeFile(dir_ / "log/error_log"); }

// Nothing here calls accept: the kernel completes connections into the backlog, so a client
// connects and then waits for a reply. Close-on-exec keeps the socket out of child processes.
SilentPrintServer::SilentPrintServer() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const std::string path = dir_ / "silent.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the field holds leaves the last zero of the cleared struct in place
  // as terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // bind takes every kind of address as a sockaddr.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const bool ok = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                  listen(fd_, 16) == 0;
  if (!ok) {
    // The reason is taken before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot listen on " + path + ": " + why);
  }
}

SilentPrintServer::~SilentPrintServer() { close(fd_); }

std::vector<std::pair<std::string, std::string>> SilentPrintServer::clientEnvironment() const {
  return {{"CUPS_SERVER", dir_ / "silent.sock"}, {"HOME", dir_.path()}, {"CUPS_SERVERROOT", dir_.path()}};
}

bool SilentPrintServer::waitForClient(std::chrono::milliseconds limit) const {
  // A connection waiting in the backlog makes the listening socket readable.
  pollfd listening{fd_, POLLIN, 0};
  // A timeout gives 0 and an error -1, so both count as no client. The connection stays in the
  // backlog, so asking again finds it still there.
  return poll(&listening, 1, static_cast<int>(limit.count())) > 0;
}

}  // namespace stavorix::host_test
