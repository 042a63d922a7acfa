#include "bench_support.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace stavorix::bench {
namespace {

struct Row {
  std::string figure;
  std::string value;
  std::string goal;
};

std::vector<Row>& table() {
  static std::vector<Row> rows;
  return rows;
}

}  // namespace

Arguments parseArguments(int argc, char** argv, const std::string& defaultProgram) {
  Arguments arguments{defaultProgram};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      arguments.quick = true;
    } else {
      arguments.program = std::filesystem::absolute(argv[i]).string();
    }
  }
  return arguments;
}

Scratch::Scratch() {
  std::string base = (std::filesystem::temp_directory_path() / "stavorix-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  root_ = base;
  std::ofstream(alsaConfig()) << "# no sound devices: every beep is the terminal bell\n";
  std::filesystem::create_directories(workDir());
}

Scratch::~Scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void record(std::string figure, std::string value, std::string goal) {
  table().push_back({std::move(figure), std::move(value), std::move(goal)});
}

void printTable() {
  std::size_t widths[3] = {6, 5, 4};
  for (const auto& row : table()) {
    widths[0] = std::max(widths[0], row.figure.size());
    widths[1] = std::max(widths[1], row.value.size());
    widths[2] = std::max(widths[2], row.goal.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
    std::printf("%-*s | %*s | %s\n", static_cast<int>(widths[0]), a.c_str(), static_cast<int>(widths[1]),
                b.c_str(), c.c_str());
  };
  line("figure", "value", "goal");
  std::printf("%s-|-%s-|-%s\n", std::string(widths[0], '-').c_str(), std::string(widths[1], '-').c_str(),
              std::string(widths[2], '-').c_str());
  for (const auto& row : table()) line(row.figure, row.value, row.goal);
}

std::string fixed(double value, int decimals, std::string_view unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %.*s", decimals, value, static_cast<int>(unit.size()), unit.data());
  return text;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

PtyProcess::PtyProcess(const std::string& path, const std::filesystem::path& workDir,
                       const std::filesystem::path& alsaConfig, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid_ == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtyProcess::send(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
}

bool PtyProcess::readInto(std::string& output, Clock::duration timeout) {
  pollfd watched{master_, POLLIN, 0};
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  const timespec limit{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
  if (ppoll(&watched, 1, &limit, nullptr) <= 0) return false;
  char buffer[65536];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  output.append(buffer, static_cast<std::size_t>(got));
  return true;
}

double PtyProcess::cpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PtyProcess::statusKilobytes(std::string_view name) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0 && line.size() > name.size() && line[name.size()] == ':') {
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

std::optional<int> PtyProcess::reap() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace stavorix::bench
