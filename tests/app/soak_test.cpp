// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of the whole program on the fake host: a player that reads the screen and answers it goes
// through every screen, again and again, for more than ten thousand screen transitions. At the end the
// program must be as deep in the stack, hold as many files open and use as much heap as it did early
// in the run: nothing may pile up over a long session.

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"
#include "support/fake_platform.h"

namespace stavorix::app {

using flow::Context;
using flow::Next;
using flow::ScreenId;
namespace {
// The bytes the program holds from operator new, counted by the replacement below. (The C library's
// own figure counts freed blocks it keeps cached for reuse as in use, so it creeps up with no leak.)
std::atomic<std::size_t>& liveBytes() {
  static std::atomic<std::size_t> bytes{0};
  return bytes;
}
}  // namespace
}  // namespace stavorix::app

#if !defined(__SANITIZE_ADDRESS__)
// Every allocation of this test program goes through here, so that the heap in use can be counted.
// The compiler sees free() called in an operator delete and takes it for a mismatch; here it is the
// pair of the malloc() in operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,hicpp-no-malloc): this is operator new
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  stavorix::app::liveBytes() += ::malloc_usable_size(block);
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  stavorix::app::liveBytes() -= ::malloc_usable_size(block);
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,hicpp-no-malloc): the pair of operator new's malloc
  std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept { operator delete(block); }
#pragma GCC diagnostic pop
#endif

namespace stavorix::app {
namespace {

using platform::Key;
using testing::FakePlatform;

constexpr int earlyTransitions = 100;
// The heap in use differs by a few hundred bytes from one screen to the next, as the path goes: what
// is compared is the most it held over this many transitions early in the run and at its end.
constexpr int heapWindow = 1000;

int openFileDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
  }
  return count - 1;  // the directory stream itself
}

// Where a local variable of the caller lies: a depth of the stack is the distance between two of these.
std::uintptr_t addressOf(const char& local) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): an address as a number, to subtract
  return reinterpret_cast<std::uintptr_t>(&local);
}

std::size_t heapInUse() { return liveBytes().load(); }

bool rowHas(const platform::Screen& screen, int row, std::string_view text) {
  return screen.rowText(row).find(text) != std::string::npos;
}

bool screenHas(const platform::Screen& screen, std::string_view text) {
  for (int row = 1; row <= platform::screenRows; ++row) {
    if (rowHas(screen, row, text)) return true;
  }
  return false;
}

// The letter of the note drawn on a clef question: the note head "███" stands at column 48 (treble)
// or 50 (bass) of rows 1 to 19, and the notes climb the musical alphabet from the bottom row, from F
// (treble) or A (bass).
std::optional<char> noteOnScreen(const platform::Screen& screen) {
  constexpr std::uint8_t fullBlock = 0xDB;
  for (int row = 1; row <= 19; ++row) {
    for (const auto& [column, lowest] : {std::pair{48, 'F'}, std::pair{50, 'A'}}) {
      const bool head =
          screen.at(row, column).code == fullBlock && screen.at(row, column + 2).code == fullBlock &&
          screen.at(row, column - 1).code != fullBlock && screen.at(row, column + 3).code != fullBlock;
      if (!head) continue;
      const int step = 19 - row;
      return static_cast<char>('A' + (lowest - 'A' + step) % 7);
    }
  }
  return std::nullopt;
}

// Plays the program by looking at the screen it shows, with a fixed sequence of choices so that a
// failure can be replayed.
class Player {
 public:
  Player(FakePlatform& host, int transitionsWanted) : host_(host), transitionsWanted_(transitionsWanted) {
    // Every entry made up front, so that the player's own bookkeeping does not grow during the run.
    for (const char* what : screenNames) seen_[what] = 0;
  }

  static constexpr std::array screenNames = {
      "title", "menu",       "quit",     "error",    "question", "results",          "pages",
      "clear", "time limit", "printing", "printout", "display",  "printout failure", "unknown"};

  std::optional<Key> answer(std::optional<double> timeout) {
    noteDepth();
    if (next_ == pending_.size()) {
      pending_.clear();
      next_ = 0;
      decide(timeout);
    }
    if (next_ == pending_.size()) return std::nullopt;
    return Key::character(static_cast<std::uint8_t>(pending_[next_++]));
  }

  void setTransitions(int transitions) { transitions_ = transitions; }
  std::uintptr_t deepestStack() const { return deepest_; }
  void resetDeepest() { deepest_ = 0; }
  void setStackTop(std::uintptr_t top) { stackTop_ = top; }
  const std::map<std::string, int>& seen() const { return seen_; }

 private:
  void type(std::string_view text) { pending_.append(text); }
  void see(const std::string& what) { ++seen_[what]; }
  int pick(int choices) { return std::uniform_int_distribution<int>(0, choices - 1)(random_); }

  void noteDepth() {
    char marker = 0;
    const auto here = addressOf(marker);
    if (stackTop_ > here) deepest_ = std::max(deepest_, stackTop_ - here);
  }

  // Which screen is showing, by a text that only it has.
  static std::string_view recognise(const platform::Screen& screen) {
    if (screenHas(screen, "Enter monitor type")) return "title";
    if (screenHas(screen, "STAVorix MAIN MENU")) return "menu";
    if (screenHas(screen, "Press ENTER to conclude program")) return "quit";
    if (rowHas(screen, 1, "Error")) return "error";
    if (rowHas(screen, 21, "Name the note") || rowHas(screen, 21, "Enter the time")) return "question";
    if (rowHas(screen, 1, "YOUR SCORE IS:")) return "results";
    if (screenHas(screen, "PRESS ENTER TO CONTINUE")) return "pages";
    if (rowHas(screen, 1, "T-Clear TREBLE")) return "clear";
    if (rowHas(screen, 10, "Enter time limit per answer")) return "time limit";
    if (screenHas(screen, "Press S to stop printout.")) return "printing";
    if (screenHas(screen, "Press P to print instructions")) return "printout";
    if (screenHas(screen, "CLEF DISPLAY") || screenHas(screen, "NOTE COUNTS and RESTS")) return "display";
    if (rowHas(screen, 1, "Something is preventing printout.")) return "printout failure";
    return "unknown";
  }

  void decide(std::optional<double> timeout) {
    const std::string_view what = recognise(host_.shown);
    see(std::string(what));
    if (what == "title") return onTitle(timeout);
    if (what == "menu") return onMenu();
    if (what == "quit") return type("bye\r");
    if (what == "error") {
      repairTable();
      return type("\r");
    }
    if (what == "question") return onQuestion(timeout);
    if (what == "results") return onResults();
    if (what == "pages") return type("x");
    if (what == "clear") {
      static constexpr std::string_view keys = "TBAMmx";
      return type(std::string(1, keys[static_cast<std::size_t>(pick(6))]));
    }
    if (what == "time limit") {
      static constexpr std::array<std::string_view, 6> entries = {"99.9\r", "250.5\r", "abc\r",
                                                                  "\r",     "3000\r",  "1000\r"};
      return type(entries[static_cast<std::size_t>(pick(6))]);
    }
    if (what == "printing") {
      if (pick(10) == 0) type("s");
      return;
    }
    if (what == "printout") {
      const int choice = printouts_++ < 2 ? 5 : pick(6);
      return type(choice == 0 ? "x" : choice < 3 ? "q" : "P");
    }
    if (what == "printout failure") restoreInstructions();
    type("\r");  // the displays, the printout failure, and anything not recognised
  }

  void onTitle(std::optional<double> timeout) {
    // Let the animation run a few passes now and then before choosing.
    if (timeout && pick(3) == 0) return;
    const int choice = pick(10);
    type(choice == 0 ? "p" : choice == 1 ? "x" : choice < 6 ? "C" : "m");
  }

  void onMenu() {
    if (transitions_ >= transitionsWanted_) return type("Q");
    // The quizzes come last in the round, so that the first round visits every other screen within the
    // first hundred transitions.
    static constexpr std::string_view choices = "H123CS!Z!TBAt";
    const char choice = choices[static_cast<std::size_t>(menuTurn_++) % choices.size()];
    const bool firstRound = menuTurn_ <= static_cast<int>(choices.size());
    if (choice == 'H' && (firstRound || pick(4) == 0)) {
      // A directory in place of a score file: the pages fail, the error screen follows.
      host_.memoryFiles().setKind("HIGHBASS.DAT", testing::MemoryFileSystem::Kind::directory);
      brokeTable_ = true;
    }
    if (choice == '!') {
      host_.fakePrinter.failAfterLines.reset();
      // The first round's two printouts fail, once at the printer and once for want of the file.
      if ((firstRound && printouts_ == 0) || pick(4) == 0) host_.fakePrinter.failAfterLines = 2;
      if ((firstRound && printouts_ == 1) || pick(6) == 0) host_.memoryFiles().remove("INSTRUCT.DOC");
      if (pick(5) == 0) host_.memoryFiles().remove("HIGHALT.DAT");  // cleared after the restart
    }
    type(std::string(1, choice));
  }

  void onQuestion(std::optional<double> timeout) {
    const platform::Screen& screen = host_.shown;
    if (rowHas(screen, 21, "PRESS ENTER")) return type(pick(2) == 0 ? "\r" : "q");
    const int choice = pick(40);
    if (choice == 0) return type(rowHas(screen, 21, "Name the note") ? "q" : "f");  // leave the run
    if (choice < 4 && timeout) return;                                              // let time run out
    if (choice < 10) return type("Z");                                              // a wrong key
    if (const auto note = noteOnScreen(screen)) return type(std::string(1, *note));
    static constexpr std::string_view values = "TSEQHW";
    type(std::string(1, values[static_cast<std::size_t>(pick(6))]));
  }

  void onResults() {
    const platform::Screen& screen = host_.shown;
    const bool naming =
        screenHas(screen, "Enter your name: ") && !screenHas(screen, "Press ENTER to continue.");
    const bool longName = !namedOnce_ || pick(3) == 0;
    namedOnce_ = namedOnce_ || naming;
    type(naming ? (longName ? "A name longer than twenty-five characters\r" : "Soak\r") : "\r");
  }

  void repairTable() {
    if (!brokeTable_) return;
    host_.memoryFiles().remove("HIGHBASS.DAT");
    brokeTable_ = false;
  }

 public:
  void restoreInstructions() {
    if (host_.memoryFiles().exists("INSTRUCT.DOC")) return;
    host_.writeFile("INSTRUCT.DOC", "How to play\r\nName the note.\r\n\r\nThe last line has no line end");
  }

 private:
  FakePlatform& host_;
  int transitionsWanted_;
  std::string pending_ = std::string(256, ' ');  // keys the player has decided on and not yet typed
  std::size_t next_ = pending_.size();
  std::mt19937 random_{20261222};  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same run every time
  int transitions_ = 0;
  int menuTurn_ = 0;
  bool brokeTable_ = false;
  bool namedOnce_ = false;
  int printouts_ = 0;
  std::uintptr_t stackTop_ = 0;
  std::uintptr_t deepest_ = 0;
  std::map<std::string, int> seen_;
};

// What a long run leaves to be judged.
struct SoakRun {
  int transitions = 0;
  std::array<bool, flow::screenCount + 1> screens{};  // End too
  std::map<std::string, int> seen;
  bool loopFrameMoved = false;
  std::uintptr_t earlyDeepest = 0;
  std::uintptr_t lateDeepest = 0;
  int earlyDescriptors = 0;
  int lastDescriptors = 0;
  std::size_t earlyHeap = 0;  // the most in use over the early window
  std::size_t lastHeap = 0;   // the most in use over the last window
};

SoakRun soak(int transitionsWanted) {
  FakePlatform host;
  platform::Console console{host};
  Player player(host, transitionsWanted);
  player.restoreInstructions();
  host.responder = [&](std::optional<double> timeout) { return player.answer(timeout); };

  char top = 0;
  player.setStackTop(addressOf(top));

  SoakRun run;
  std::uintptr_t loopFrame = 0;
  runProgram(console, [&](const Next& next, const Context&) {
    ++run.transitions;
    player.setTransitions(run.transitions);
    run.screens.at(static_cast<std::size_t>(next.id)) = true;
    // What the fake records grows with the run; it is the test's, not the program's.
    std::vector<testing::Sound>().swap(host.sounds);
    std::vector<std::optional<double>>().swap(host.waits);
    std::vector<std::string>().swap(host.fakePrinter.lines);
    char marker = 0;
    const auto frame = addressOf(marker);
    if (loopFrame == 0) loopFrame = frame;
    run.loopFrameMoved = run.loopFrameMoved || frame != loopFrame;
    if (run.transitions == earlyTransitions) {
      run.earlyDeepest = player.deepestStack();
      run.earlyDescriptors = openFileDescriptors();
      player.resetDeepest();
    }
    const std::size_t heap = heapInUse();
    if (run.transitions >= earlyTransitions && run.transitions < earlyTransitions + heapWindow) {
      run.earlyHeap = std::max(run.earlyHeap, heap);
    }
    if (run.transitions > transitionsWanted - heapWindow) run.lastHeap = std::max(run.lastHeap, heap);
    run.lastDescriptors = openFileDescriptors();
  });
  run.lateDeepest = player.deepestStack();
  run.seen = player.seen();
  return run;
}

TEST(SoakTest, TenThousandTransitionsThroughEveryScreenLeaveNothingBehind) {
  const SoakRun run = soak(10'000);

  EXPECT_GE(run.transitions, 10'000);
  for (std::size_t index = 0; index < flow::screenCount; ++index) {
    EXPECT_TRUE(run.screens.at(index))
        << "screen " << screenName(static_cast<ScreenId>(index)) << " never ran";
  }
  for (const std::string what : Player::screenNames) {
    if (what == "unknown") {
      EXPECT_EQ(run.seen.at(what), 0) << "screens the player did not recognise";
    } else {
      EXPECT_GT(run.seen.at(what), 0) << what << " never seen";
    }
  }

  EXPECT_FALSE(run.loopFrameMoved) << "the screen loop itself went deeper";
  EXPECT_GT(run.earlyDeepest, 0U);
  EXPECT_LE(run.lateDeepest, run.earlyDeepest) << "screens went deeper late in the run than early";
  EXPECT_EQ(run.lastDescriptors, run.earlyDescriptors);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps a heap of its own that mallinfo does not see; the plain build checks it.
  EXPECT_EQ(run.lastHeap, run.earlyHeap);
#endif
}

}  // namespace
}  // namespace stavorix::app
