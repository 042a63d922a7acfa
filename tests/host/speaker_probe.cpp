// Plays the sounds named on the command line through the real speaker, then ends as the program
// does: "beep", "beeps:<count>" (that many in a row), "tone:<hertz>:<ticks>", "wait:<milliseconds>", and
// last "drain" (all of it), "finish" (as at the program's normal end) or "discard". Prints "bell"
// for every ring of the terminal bell. The host tests run it with an ALSA configuration of their own, which
// alsa-lib reads once per process.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/host_speaker.h"

int main(int argc, char** argv) {
  stavorix::platform::AlsaSpeaker speaker([] { std::puts("bell"); });
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "beep") {
      speaker.beep();
    } else if (word.rfind("beeps:", 0) == 0) {
      for (long n = std::strtol(word.c_str() + 6, nullptr, 10); n > 0; --n) speaker.beep();
    } else if (word.rfind("tone:", 0) == 0) {
      const std::size_t colon = word.find(':', 5);
      speaker.tone(std::strtof(word.substr(5, colon - 5).c_str(), nullptr),
                   std::strtof(word.substr(colon + 1).c_str(), nullptr));
    } else if (word.rfind("wait:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(word.c_str() + 5, nullptr, 10)));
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
