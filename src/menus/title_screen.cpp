// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/title_screen.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "menus/title_banner.h"

namespace stavorix::menus {
namespace {

using flow::ScreenId;

constexpr int bannerRow = 5;
constexpr int bannerColumn = 16;
constexpr int descriptionRow = 13;
constexpr int descriptionColumn = 16;
constexpr int pictureRow = 13;
constexpr int pictureColumn = 53;
constexpr int promptRow = 21;

constexpr std::array<std::string_view, 5> description = {
    "The program that teaches you how",
    "to read notes on both the treble",
    "and base scales, brought to you",
    "by people who love music and",
    "teaching.",
};

// Two notes joined by a double beam.
constexpr std::array<std::string_view, 5> notePicture = {
    "  █▀▀▀▀▀▀▀▀█", "  █▀▀▀▀▀▀▀▀█", "  █        █", "  █      ▄▄█", "▄▄█         ",
};

constexpr std::string_view monitorPrompt =
    "Enter monitor type: C-color  M-mono or  P-print instructions   Q-quit";

// The rising scale from the C below middle C to middle C, two clock ticks a tone.
constexpr std::array<float, 8> scaleHertz = {130, 146, 164, 174, 196, 220, 246, 261};
constexpr float scaleTicks = 2;

// One row of the border: a mark every third column from the first, 79 columns (column 80 is never
// written).
std::string marqueePattern(int firstMarkColumn) {
  std::string row;
  for (int column = 1; column <= 79; ++column) row += (column - firstMarkColumn) % 3 == 0 ? "▒" : " ";
  return row;
}

struct Marquee {
  std::string a = marqueePattern(1);
  std::string b = marqueePattern(2);
  std::string c = marqueePattern(3);
};

const Marquee& marquee() {
  static const Marquee patterns;
  return patterns;
}

// 1 to 15 and round again: never black, never blinking.
void advanceColour(flow::TitleState& title) {
  title.titleColour += 1;
  if (title.titleColour > 15) title.titleColour = 1;
}

void drawFixedParts(platform::Console& console) {
  console.clear();
  for (std::size_t i = 0; i < description.size(); ++i) {
    console.locate(descriptionRow + static_cast<int>(i), descriptionColumn);
    console.printLine(description[i]);
  }
  console.setColour(7, 0);
  console.locate(23, 73);
  console.print("vH.1");

  console.locate(promptRow, 1);
  console.setColour(23, 0);  // blinking light grey
  console.print("---->");
  console.tab(76);
  console.print("<----");
  console.setColour(7, 0);

  // Centred: 40 less half the length, 5.5, rounds to column 6, between the arrows.
  console.locate(promptRow, 6);
  console.print(monitorPrompt);
  console.setColour(7, 0);
}

// Draws one pass; true when a key came during the pauses between the border's phases.
bool drawPass(platform::Console& console, flow::TitleState& title) {
  advanceColour(title);
  console.setColour(title.titleColour, 0);
  for (std::size_t i = 0; i < titleBanner.size(); ++i) {
    console.locate(bannerRow + static_cast<int>(i), bannerColumn);
    console.print(titleBanner[i]);
  }

  advanceColour(title);
  console.setColour(title.titleColour, 0);
  for (std::size_t i = 0; i < notePicture.size(); ++i) {
    console.locate(pictureRow + static_cast<int>(i), pictureColumn);
    console.print(notePicture[i]);
  }

  // Three phases: the marks of the top row walk right, those of the bottom row left.
  advanceColour(title);
  console.setColour(title.titleColour, 0);
  const Marquee& patterns = marquee();
  const std::array<std::pair<const std::string*, const std::string*>, 3> phases = {{
      {&patterns.a, &patterns.c},
      {&patterns.b, &patterns.b},
      {&patterns.c, &patterns.a},
  }};
  bool keyPending = false;
  for (std::size_t phase = 0; phase < phases.size(); ++phase) {
    console.locate(1, 1);
    console.print(*phases[phase].first);
    console.locate(24, 1);
    console.print(*phases[phase].second);
    // The third phase is shown by the key poll that ends the pass.
    if (phase + 1 < phases.size() && !keyPending) keyPending = console.pauseUnlessKey(titlePhasePause);
  }

  if (!title.scalePlayed) {
    title.scalePlayed = true;
    for (float hertz : scaleHertz) console.tone(hertz, scaleTicks);
  }
  return keyPending;
}

}  // namespace

flow::Next runTitleScreen(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  drawFixedParts(console);
  for (;;) {
    const bool keyPending = drawPass(console, ctx.state.title);
    // One key per pass; the pause ends as soon as a key comes, so keys typed ahead are taken one a
    // pass, in order.
    const auto key = console.readKeyWithin(keyPending ? 0.0 : titlePhasePause);
    if (!key) continue;
    const std::optional<char> choice = platform::choiceOf(*key);
    if (choice == 'C') {
      ctx.state.colourMonitor = true;
      return {ScreenId::ProbeTables};
    }
    if (choice == 'M') return {ScreenId::ProbeTables};
    if (choice == 'P') return {ScreenId::Printout};
    if (choice == 'Q') return {ScreenId::Quit};
    console.beep();
  }
}

}  // namespace stavorix::menus
