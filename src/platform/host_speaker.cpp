#include "platform/host_speaker.h"

namespace stavorix::platform {

// First cut: no sound device is driven yet, so a beep rings the bell and tones are silent.
struct AlsaSpeaker::Device {};

AlsaSpeaker::AlsaSpeaker(std::function<void()> bell) : bell_(std::move(bell)) {}
AlsaSpeaker::~AlsaSpeaker() = default;
void AlsaSpeaker::beep() {
  if (bell_) bell_();
}
void AlsaSpeaker::tone(float, float) {}
void AlsaSpeaker::drain() {}
void AlsaSpeaker::discard() {}
void AlsaSpeaker::run() {}
bool AlsaSpeaker::openDevice() { return false; }
void AlsaSpeaker::play(const Sound&) {}

}  // namespace stavorix::platform
