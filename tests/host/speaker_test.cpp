// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker through alsa-lib, with configurations of the test's own: a "default" device that
// writes its PCM to a file, and devices that cannot be opened. alsa-lib reads its configuration
// once per process, so every case runs the speaker in a child process (speaker_probe).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/host_speaker.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace stavorix::host_test {
namespace {

using platform::AlsaSpeaker;
using testing::ChildOptions;
using testing::readWholeFile;
using testing::runChild;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

struct ProbeRun {
  int status;
  std::string out;
  std::string err;
  double seconds;  // from its start to its end
};

ProbeRun runProbe(const TempDir& dir, const std::string& configPath, std::vector<std::string> words) {
  words.insert(words.begin(), STAVORIX_SPEAKER_PROBE);
  ChildOptions options;
  options.environment = {{"ALSA_CONFIG_PATH", configPath}};
  options.stdoutPath = dir / "probe.out";
  options.stderrPath = dir / "probe.err";
  const auto started = Clock::now();
  const int status = runChild(words, options, std::chrono::seconds(60));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return {status, readWholeFile(options.stdoutPath), readWholeFile(options.stderrPath), seconds};
}

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  const bool written = std::fputs(text.c_str(), f) >= 0;
  ASSERT_EQ(std::fclose(f), 0) << path;
  ASSERT_TRUE(written) << path;
}

std::vector<std::int16_t> samplesOf(const std::string& raw) {
  std::vector<std::int16_t> samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<unsigned char>(raw[2 * i]);
    const auto high = static_cast<unsigned char>(raw[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return samples;
}

// A stretch of sound between silences, as found in the samples.
struct Stretch {
  std::size_t start;
  std::size_t length;
  double hertz;
};

std::vector<Stretch> stretchesOf(const std::vector<std::int16_t>& samples) {
  std::vector<Stretch> found;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t changes = 0;
    while (i < samples.size() && samples[i] != 0) {
      if (i > start && (samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
      ++i;
    }
    const double seconds = static_cast<double>(i - start) / AlsaSpeaker::sampleRate;
    found.push_back({start, i - start, static_cast<double>(changes + 1) / 2.0 / seconds});
  }
  return found;
}

TEST(AlsaSpeaker, PlaysBeepsTonesAndSilencesInOrderAndInFull) {
  TempDir dir;
  const std::string out = dir / "speaker.raw";
  writeFile(dir / "asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + out +
                                     "\"\n  format \"raw\"\n}\n");
  // One tick is 1/18.2 s, so 1.82 ticks are 0.1 s and 9.1 ticks half a second. The 0 Hz and 30 kHz
  // tones are silences of their length.
  const auto run = runProbe(
      dir, dir / "asound.conf",
      {"beep", "tone:0:1.82", "tone:440:9.1", "tone:0:1.82", "tone:1200:3.64", "tone:30000:1.82", "drain"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "") << "no bell while a device plays";
  EXPECT_EQ(run.err, "");

  const auto samples = samplesOf(readWholeFile(out));
  constexpr std::size_t rate = AlsaSpeaker::sampleRate;
  // A sample or two of rounding per sound is fine; a lost or doubled piece of 10 ms is not.
  const double slack = rate / 1000.0;
  EXPECT_NEAR(static_cast<double>(samples.size()), 1.25 * rate, slack);

  struct Expected {
    double start;
    double length;
    double hertz;
  };
  const Expected expected[] = {
      {0.0, 0.25 * rate, 800.0},
      {0.35 * rate, 0.5 * rate, 440.0},
      {0.95 * rate, 0.2 * rate, 1200.0},
  };
  const auto found = stretchesOf(samples);
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(found[k].start), expected[k].start, slack) << "sound " << k;
    EXPECT_NEAR(static_cast<double>(found[k].length), expected[k].length, slack) << "sound " << k;
    EXPECT_NEAR(found[k].hertz, expected[k].hertz, expected[k].hertz * 0.01) << "sound " << k;
  }
}

TEST(AlsaSpeaker, AnOpenDeviceKeepsLibasoundAndPlaysOn) {
  TempDir dir;
  const std::string out = dir / "speaker.raw";
  writeFile(dir / "asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + out +
                                     "\"\n  format \"raw\"\n}\n");
  const auto run = runProbe(dir, dir / "asound.conf", {"beep", "drain", "unloaded:300", "beep", "drain"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "libasound loaded\n");
  // The file holds what was written, without the pause: both beeps, in full.
  const auto samples = samplesOf(readWholeFile(out));
  constexpr double rate = AlsaSpeaker::sampleRate;
  EXPECT_NEAR(static_cast<double>(samples.size()), 2 * AlsaSpeaker::beepSeconds * rate, rate / 1000.0);
  for (const Stretch& stretch : stretchesOf(samples)) EXPECT_NEAR(stretch.hertz, AlsaSpeaker::beepHertz, 8.0);
}

TEST(AlsaSpeaker, DiscardCutsOffWhatIsPlayingAndQueued) {
  TempDir dir;
  const std::string out = dir / "speaker.raw";
  writeFile(dir / "asound.conf", "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + out +
                                     "\"\n  format \"raw\"\n}\n");
  // A tone of about half an hour and a beep behind it, cut off once the tone has begun. The device
  // here takes samples as fast as they come, but making half an hour of them takes far longer than
  // the pause before the discard.
  const auto run = runProbe(dir, dir / "asound.conf", {"tone:440:32760", "beep", "wait:200", "discard"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto samples = samplesOf(readWholeFile(out));
  const double wholeTone = 32760.0 / AlsaSpeaker::ticksPerSecond * AlsaSpeaker::sampleRate;
  EXPECT_LT(static_cast<double>(samples.size()), wholeTone / 2);
  // What was written is the start of the tone only: the beep queued behind it never played.
  const auto found = stretchesOf(samples);
  ASSERT_EQ(found.size(), 1U) << "the tone had begun before the discard";
  EXPECT_EQ(found[0].start, 0U);
  EXPECT_NEAR(found[0].hertz, 440.0, 4.4);
}

// A "default" device that writes the PCM to `out`, as raw samples. It takes them as fast as they
// come; the speaker keeps its own pace.
std::string fileDeviceConfig(const TempDir& dir, const std::string& out) {
  std::string config = dir / "asound.conf";
  writeFile(config, "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + out +
                        "\"\n  format \"raw\"\n}\n");
  return config;
}

double secondsOf(std::size_t samples) { return static_cast<double>(samples) / AlsaSpeaker::sampleRate; }

// The worker blocks the signals the program answers, so that their handlers run on the program's
// thread, which is the one that waits on the signals' pipe.
TEST(AlsaSpeaker, TheWorkerLeavesTheEndSignalsToTheProgramsThread) {
  TempDir dir;
  const auto run =
      runProbe(dir, fileDeviceConfig(dir, dir / "speaker.raw"), {"beep", "worker-mask", "drain"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "end signals blocked in 1 threads\n");
}

TEST(AlsaSpeaker, BeepsInARowAreHeardApartAndTonesFollowOnWithoutAGap) {
  TempDir dir;
  const std::string out = dir / "speaker.raw";
  // The error screen's three beeps, then two tones of the title's scale.
  const auto run = runProbe(dir, fileDeviceConfig(dir, out),
                            {"beep", "beep", "beep", "tone:130:2", "tone:146:2", "drain"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const double rate = AlsaSpeaker::sampleRate;
  const double slack = rate / 1000.0;
  const double beep = AlsaSpeaker::beepSeconds * rate;
  const double gap = AlsaSpeaker::beepGapSeconds * rate;
  const auto found = stretchesOf(samplesOf(readWholeFile(out)));
  ASSERT_EQ(found.size(), 3U) << "three beeps, the last one running on into the tones";
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(found[k].start), static_cast<double>(k) * (beep + gap), slack) << k;
  }
  EXPECT_NEAR(static_cast<double>(found[0].length), beep, slack);
  EXPECT_NEAR(static_cast<double>(found[1].length), beep, slack);
  EXPECT_NEAR(static_cast<double>(found[2].length), beep + 4.0 / AlsaSpeaker::ticksPerSecond * rate, slack);
}

TEST(AlsaSpeaker, TheQueueHoldsAboutTwoSecondsAndDropsWhatDoesNotFit) {
  TempDir dir;
  const std::string out = dir / "speaker.raw";
  // 200 refused keys: fifty seconds of beeps asked for at once.
  const auto run = runProbe(dir, fileDeviceConfig(dir, out), {"beeps:200", "drain"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto samples = samplesOf(readWholeFile(out));
  EXPECT_LE(secondsOf(samples.size()), AlsaSpeaker::queueSeconds + 0.5);
  // What was kept are whole beeps, each heard on its own.
  const auto found = stretchesOf(samples);
  ASSERT_GE(found.size(), 2U);
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_NEAR(secondsOf(found[k].length), AlsaSpeaker::beepSeconds, 0.001) << k;
    EXPECT_NEAR(found[k].hertz, AlsaSpeaker::beepHertz, 8.0) << k;
    if (k > 0) {
      EXPECT_GE(secondsOf(found[k].start - found[k - 1].start - found[k - 1].length), 0.04) << k;
    }
  }
}

TEST(AlsaSpeaker, AtTheEndALongQueuePlaysForAboutASecondOnly) {
  const struct {
    const char* what;
    std::vector<std::string> words;
  } cases[] = {
      {"one long tone", {"tone:440:36.4", "finish"}},
      {"a queue full of beeps", {"beeps:200", "finish"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir / "speaker.raw";
    const auto run = runProbe(dir, fileDeviceConfig(dir, out), c.words);
    ASSERT_EQ(run.status, 0) << c.what << run.out << run.err;
    // Queued were two seconds, or nearly; about one is heard (the worker keeps behind the clock, so a
    // busy machine makes it less, never more), and what is heard is not cut off at once.
    const double heard = secondsOf(samplesOf(readWholeFile(out)).size());
    EXPECT_LT(heard, AlsaSpeaker::queueSeconds - 0.5) << c.what;
    EXPECT_GT(heard, 0.0) << c.what;
  }
}

TEST(AlsaSpeaker, WithoutADeviceBeepsRingTheBellAndNothingIsPrinted) {
  TempDir dir;
  struct Setup {
    const char* what;
    const char* config;  // nullptr: the configuration file does not exist
  };
  const Setup setups[] = {
      {"a sound card that is not there", "pcm.!default { type hw card 31 device 0 }\n"},
      {"a configuration alsa-lib cannot read", "pcm.!default { type file slave.pcm {\n"},
      {"no configuration file", nullptr},
      {"a device of a type alsa-lib does not know", "pcm.!default { type nosuchplugin }\n"},
  };
  for (const auto& setup : setups) {
    const std::string config = dir / "asound.conf";
    std::error_code absent;  // the first setup finds none
    std::filesystem::remove(config, absent);
    if (setup.config != nullptr) writeFile(config, setup.config);
    // Once the worker has given up, libasound is let go of (by the worker itself: the program's
    // thread does nothing for it), and a beep still rings the bell.
    const auto run = runProbe(
        dir, config, {"beep", "tone:440:9.1", "beep", "tone:0:5", "drain", "unloaded:10000", "beep"});
    EXPECT_EQ(run.status, 0) << setup.what;
    EXPECT_EQ(run.out, "bell\nbell\nlibasound unloaded\nbell\n") << setup.what;
    EXPECT_EQ(run.err, "") << setup.what;
  }
}

TEST(AlsaSpeaker, WithoutAThreadBeepsRingTheBell) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the probe leaves";
#endif
  TempDir dir;
  const auto run = runProbe(dir, fileDeviceConfig(dir, dir / "speaker.raw"),
                            {"no-threads", "beep", "tone:440:9.1", "beep", "finish"});
  EXPECT_EQ(run.status, 0) << "no abort when the worker cannot start: " << run.out << run.err;
  EXPECT_EQ(run.out, "bell\nbell\n");
}

// A device that takes sound into a pipe nobody reads: once the pipe is full, every write to it waits
// for ever. The pipe is held open for reading (so that the device can open it) but never read.
class StalledDevice {
 public:
  explicit StalledDevice(const TempDir& dir) : fifo_(dir / "stalled.fifo"), config_(dir / "asound.conf") {
    if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) throw std::runtime_error("the pipe cannot be opened");
    std::FILE* f = std::fopen(config_.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("the configuration cannot be written");
    (void)std::fprintf(f,
                       "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"%s\"\n"
                       "  format \"raw\"\n}\n",
                       fifo_.c_str());
    (void)std::fclose(f);
  }
  ~StalledDevice() { ::close(reader_); }
  StalledDevice(const StalledDevice&) = delete;
  StalledDevice& operator=(const StalledDevice&) = delete;

  const std::string& config() const { return config_; }
  static constexpr int pageBytes = 4096;
  // Waits (at most `limit`) until the pipe is full, so that the device's next write waits for ever.
  bool waitUntilFull(std::chrono::milliseconds limit) const {
    const int capacity = fcntl(reader_, F_GETPIPE_SZ);
    const auto deadline = Clock::now() + limit;
    for (;;) {
      int held = 0;
      // The pipe fills by pages: the last one may be left partly empty when a write does not fit.
      if (ioctl(reader_, FIONREAD, &held) == 0 && held >= capacity - pageBytes) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::string fifo_;
  std::string config_;
  int reader_ = -1;
};

TEST(AlsaSpeaker, AStalledDeviceHoldsNeitherADiscardNorTheEnd) {
  // Three seconds of beeps is far more than the pipe holds; then the device is stuck in a write.
  const struct {
    const char* what;
    std::vector<std::string> words;
  } cases[] = {
      {"the end's wait", {"beeps:12", "wait:1500", "beep", "finish"}},
      {"a discard, then more sound", {"beeps:12", "wait:1500", "discard", "beep", "tone:440:9.1", "discard"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const StalledDevice device(dir);
    const auto run = runProbe(dir, device.config(), c.words);
    EXPECT_EQ(run.status, 0) << c.what << run.out << run.err;
    EXPECT_EQ(run.out, "") << c.what << ": the device opened, so no bell";
    // It ended by itself (status 0, not killed by runProbe's bound): 1.5 s of the probe's own wait,
    // then about a second at most for the end.
    testing::noteIfSlow(
        c.what, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(run.seconds)),
        std::chrono::milliseconds(2600));
  }
}

// The real program with its sound going to a stalled device: it still ends at once, by the quit
// screen and by a signal, and leaves the terminal as it found it.
TEST(AlsaSpeaker, AStalledDeviceDoesNotKeepTheProgramFromEnding) {
  using testing::quitPrompt;
  using testing::titlePrompt;
  constexpr std::string_view leaveAlternateScreen = "\x1b[?1049l";
  const struct {
    const char* what;
    bool enter;   // Q and Enter at the quit screen
    bool signal;  // SIGTERM (after Enter: during the end's wait for the sound)
    int status;
    int usualMilliseconds;  // from the last step to the end: about 1 s, or at once
  } cases[] = {
      {"Q and Enter", true, false, 0, 1200},
      {"SIGTERM at the quit screen", false, true, 128 + SIGTERM, 200},
      {"SIGTERM during the end's wait", true, true, 128 + SIGTERM, 200},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const StalledDevice device(dir);
    testing::PtyProcess program(STAVORIX_PROGRAM, dir.path(), device.config());
    ASSERT_TRUE(program.waitFor(titlePrompt, 0, std::chrono::seconds(20))) << c.what;
    // Refused keys beep until the queue is full, and the device takes sound until the pipe is.
    program.send(std::string(40, 'z'));
    ASSERT_TRUE(device.waitUntilFull(std::chrono::seconds(20))) << c.what;
    const std::size_t from = program.output().size();
    program.send("q");
    ASSERT_TRUE(program.waitFor(quitPrompt, from, std::chrono::seconds(20))) << c.what;
    if (c.enter) program.send("\r");
    if (c.signal) {
      if (c.enter) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(program.pid(), SIGTERM);
    }
    const auto last = Clock::now();
    const std::optional<int> status = program.waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << c.what << ": the program did not end";
    EXPECT_EQ(*status, c.status) << c.what;
    testing::noteIfSlow(c.what, Clock::now() - last, std::chrono::milliseconds(c.usualMilliseconds));
    EXPECT_NE(program.output().find(leaveAlternateScreen, from), std::string::npos)
        << c.what << ": the terminal is restored";
  }
}

}  // namespace
}  // namespace stavorix::host_test
