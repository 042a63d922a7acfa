// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A CUPS server of the test's own: its configuration, spool, logs and queues in a temporary
// directory, listening only on a unix socket there. Started by the constructor, stopped by the
// destructor (or stop()); never left running.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace stavorix::host_test {

class PrivateCupsd {
 public:
  // Whether the server and the tools the tests drive it with are installed; tests skip when they
  // are not, saying what is missing (missing()).
  static bool installed() { return missing().empty(); }
  // What of them is missing, with its package; empty when nothing is.
  static std::string missing();

  // Starts the server and waits until it answers; throws std::runtime_error (with the server's
  // log) when it does not come up within a few seconds. `extraConfig` is added to its cupsd.conf
  // (a limit, say).
  explicit PrivateCupsd(const std::string& extraConfig = {});
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // The server as CUPS_SERVER and `-h` name it: the path of its socket.
  const std::string& server() const { return socket_; }

  // Creates an enabled raw queue whose device is a file and returns the file's path. The queue
  // passes the job's bytes through unchanged.
  std::string addFileQueue(const std::string& name);
  // Makes the queue the server's default destination.
  void makeDefault(const std::string& name);

  // Runs a CUPS tool (lpadmin, cupsdisable, lpstat, ...) against this server with `-h`; throws
  // std::runtime_error with its output when it fails.
  void tool(const std::string& program, std::vector<std::string> arguments);

  // The environment a client of this server needs: CUPS_SERVER, and HOME and CUPS_SERVERROOT
  // inside the temporary directory so that no lpoptions or client.conf of the machine's interferes.
  // PRINTER and LPDEST must be unset as well (see clientUnset()).
  std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
  static std::vector<std::string> clientUnset() { return {"PRINTER", "LPDEST"}; }

  // The jobs the server has not completed (held, pending, incoming, printing), as lpstat lists
  // them: empty when there are none. Throws std::runtime_error when lpstat cannot ask.
  std::string jobsNotCompleted();
  // The server's process, to be stopped (SIGSTOP) and continued.
  pid_t pid() const { return pid_; }

  // Ends the server; what it printed stays readable.
  void stop();
  bool running() const { return pid_ > 0; }

  // The server's error log, for messages when something went wrong.
  std::string log() const;
  // A path inside the server's temporary directory.
  std::string path(const std::string& name) const { return dir_ / name; }

 private:
  testing::TempDir dir_{"stavorix-cupsd"};
  std::string socket_;
  pid_t pid_ = -1;
};

// A print server that is there and never answers: a unix socket that takes connections into its
// backlog and never reads them. Only the client's own bounds on its waits end a call on it.
class SilentPrintServer {
 public:
  // Listens on a socket `silent.sock` in a temporary directory of its own; throws std::runtime_error
  // when it cannot.
  SilentPrintServer();
  ~SilentPrintServer();
  SilentPrintServer(const SilentPrintServer&) = delete;
  SilentPrintServer& operator=(const SilentPrintServer&) = delete;

  // The environment a client of this server needs (CUPS_SERVER, HOME); PRINTER and LPDEST unset as
  // for PrivateCupsd.
  std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
  // Waits (at most `limit`) until a client has connected and waits for an answer.
  bool waitForClient(std::chrono::milliseconds limit) const;

 private:
  testing::TempDir dir_{"stavorix-silent"};
  int fd_ = -1;
};

// A relay between clients and a print server that stalls in the middle of a document: each
// connection is passed on to the server's socket both ways until the client has sent `stallAfter`
// bytes on it; from then on nothing more of that client is read, so that it writes into full buffers
// and the server waits for the rest. Small requests (a cancel, a question) pass on a connection of
// their own. Listens on `relay.sock` in a temporary directory of its own.
class StallingRelay {
 public:
  StallingRelay(std::string server, std::size_t stallAfter);
  ~StallingRelay();
  StallingRelay(const StallingRelay&) = delete;
  StallingRelay& operator=(const StallingRelay&) = delete;

  // The relay as CUPS_SERVER names it.
  std::string socket() const { return dir_ / "relay.sock"; }
  // Whether a connection has stalled.
  bool stalled() const { return stalled_; }

 private:
  struct Link {
    int client = -1;
    int server = -1;
    std::size_t sent = 0;  // of the client's bytes, passed on
  };
  void run();
  void accept(std::vector<Link>& links) const;
  // Passes on what the link's ends have for each other; false once the link is to be closed.
  bool serve(Link& link, short fromClient, short fromServer);

  testing::TempDir dir_{"stavorix-relay"};
  std::string server_;
  std::size_t stallAfter_;
  int listening_ = -1;
  int stopPipe_[2] = {-1, -1};  // NOLINT(cppcoreguidelines-avoid-c-arrays): pipe() fills two ends
  std::atomic<bool> stalled_{false};
  std::thread thread_;
};

}  // namespace stavorix::host_test
