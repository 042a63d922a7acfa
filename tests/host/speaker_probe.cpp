// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the sounds named on the command line through the real speaker, then ends as the program
// does: "beep", "beeps:<count>" (that many in a row), "tone:<hertz>:<ticks>", "wait:<milliseconds>", and
// last "drain" (all of it), "finish" (as at the program's normal end) or "discard". Prints "bell"
// for every ring of the terminal bell. "no-threads" first leaves the process too little address
// space for the stack of another thread, so that the speaker's worker cannot start.
// "unloaded:<milliseconds>" waits, that long at most, until libasound is no longer mapped, and says
// whether it is ("libasound loaded" or "libasound unloaded"). "worker-mask" tells whether every other
// thread of the process blocks SIGINT, SIGTERM and SIGHUP ("end signals blocked in N threads") or
// not ("end signals open in a thread"). The host tests run it with an ALSA configuration of their
// own, which alsa-lib reads once per process.

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/sound/host_speaker.h"

namespace {

// The address space in use now, in bytes; 0 when it cannot be read.
unsigned long long addressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  std::array<char, 64> text{};
  const bool read = std::fgets(text.data(), static_cast<int>(text.size()), statm) != nullptr;
  (void)std::fclose(statm);
  return read ? std::strtoull(text.data(), nullptr, 10) * 4096ULL : 0;
}

// A thread's stack (8 MiB by default) no longer fits; what the speaker itself allocates still does.
bool leaveNoRoomForThreads() {
  const unsigned long long inUse = addressSpaceInUse();
  if (inUse == 0) return false;
  const rlimit limit{inUse + (2ULL << 20U), RLIM_INFINITY};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Whether libasound is mapped in this process, without mapping it.
bool alsaLoaded() {
  void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  (void)dlclose(handle);
  return true;
}

// Looks every 10 ms until libasound is gone, for `most` at most, and tells whether it is.
void reportUnloaded(std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (alsaLoaded() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::puts(alsaLoaded() ? "libasound loaded" : "libasound unloaded");
}

// Reads the blocked signals of every thread but this one from /proc.
void reportWorkerMask() {
  const unsigned long long endSignals =
      (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
  int blocked = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == std::to_string(gettid())) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      if ((std::stoull(line.substr(7), nullptr, 16) & endSignals) != endSignals) {
        std::puts("end signals open in a thread");
        return;
      }
      ++blocked;
    }
  }
  std::printf("end signals blocked in %d threads\n", blocked);
}

}  // namespace

int main(int argc, char** argv) {
  stavorix::platform::AlsaSpeaker speaker([] { std::puts("bell"); });
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "no-threads") {
      if (!leaveNoRoomForThreads()) {
        std::puts("no limit");
        return 2;
      }
    } else if (word == "beep") {
      speaker.beep();
    } else if (word.rfind("beeps:", 0) == 0) {
      for (long n = std::strtol(word.c_str() + 6, nullptr, 10); n > 0; --n) speaker.beep();
    } else if (word.rfind("tone:", 0) == 0) {
      const std::size_t colon = word.find(':', 5);
      speaker.tone(std::strtof(word.substr(5, colon - 5).c_str(), nullptr),
                   std::strtof(word.substr(colon + 1).c_str(), nullptr));
    } else if (word.rfind("wait:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(word.c_str() + 5, nullptr, 10)));
    } else if (word.rfind("unloaded:", 0) == 0) {
      reportUnloaded(std::chrono::milliseconds(std::strtol(word.c_str() + 9, nullptr, 10)));
    } else if (word == "worker-mask") {
      reportWorkerMask();
    } else if (word == "drain") {
      speaker.drain();
    } else if (word == "finish") {
      speaker.finish(stavorix::platform::AlsaSpeaker::endSeconds, {});
    } else if (word == "discard") {
      speaker.discard();
    } else {
      (void)std::fprintf(stdout, "unknown word %s\n", word.c_str());
      return 2;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
