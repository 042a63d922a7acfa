#include "host/host_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "host/terminal_colours.h"
#include "host/terminal_keys.h"

// Signals. The handlers only note what happened and wake the key wait through a pipe to itself; the
// work (ending, suspending, redrawing) is done by nextKey() and show(), which the program calls all
// the time, so a signal that comes while the program is busy is acted on at its next wait or draw.
// Ctrl-C and Ctrl-Z stay with the terminal driver (cbreak mode keeps ISIG), so they arrive as SIGINT
// and SIGTSTP whatever the program is doing.
//
// The last screen: the terminal's alternate screen is used as usual while the program runs, and when
// it ends the final screen is printed once more on the normal screen, in its colours, so that it stays
// visible above the shell prompt. Dropping the alternate screen instead would leave the program's
// screen mixed into the shell's scrollback on every resize and suspend.

namespace stavorix::platform {
namespace {

volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t suspendPending = 0;
volatile std::sig_atomic_t redrawPending = 0;
int wakeRead = -1;
int wakeWrite = -1;

void wake() {
  if (wakeWrite < 0) return;
  const char byte = 0;
  const ssize_t written = write(wakeWrite, &byte, 1);
  (void)written;  // a full pipe already wakes the wait
}

extern "C" void onEndSignal(int signal) {
  const int saved = errno;
  if (endSignal == 0) endSignal = signal;
  wake();
  errno = saved;
}

extern "C" void onSuspendSignal(int /*signal*/) {
  const int saved = errno;
  suspendPending = 1;
  wake();
  errno = saved;
}

// SIGWINCH, and SIGCONT after a stop that did not come through our own suspend.
extern "C" void onRedrawSignal(int /*signal*/) {
  const int saved = errno;
  redrawPending = 1;
  wake();
  errno = saved;
}

// A crash: give the terminal back before the default action (a core dump) ends the program.
// SA_RESETHAND has already put the default action back.
extern "C" void onFatalSignal(int signal) {
  endwin();
  raise(signal);
}

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

constexpr int neededRows = screenRows;
constexpr int neededColumns = screenColumns;

// How long an Escape waits for the rest of a key sequence: long enough for a sequence sent in one
// go, short enough that Escape alone feels immediate.
constexpr int escapeDelayMilliseconds = 25;

// Consecutive wake-ups with input ready but no key to read: the terminal has gone (end of file).
constexpr int emptyWakeupsForHangup = 64;

constexpr double longestTimeoutSeconds = 86400.0;

void throwTerminalFailure(const std::string& detail) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal, detail);
}

// The terminal runs in a UTF-8 locale whatever the environment says, so that every glyph can be drawn.
// Only the character type is taken from the environment: numbers are written the same everywhere.
void chooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

bool isCapabilityString(const char* value) {
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

std::string capability(const char* name) {
  char* value = tigetstr(name);
  return isCapabilityString(value) ? std::string(value) : std::string();
}

std::string capability(const char* name, int parameter) {
  char* value = tigetstr(name);
  if (!isCapabilityString(value)) return {};
  const char* text = tiparm(value, parameter);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

struct NcursesTerminal::State {
  SCREEN* screen = nullptr;
  int colours = 0;  // 16, 8 or 0, as the terminal can show them
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> bellsPending{0};

  Screen model;  // the latest screen the program showed
  Screen drawn;  // what stdscr holds now
  bool drawnValid = false;
  const Screen* lastShown = nullptr;
  std::uint64_t lastGeneration = 0;
  int lastCursorRow = 0;
  int lastCursorColumn = 0;
  bool lastCursorVisible = false;
  int cursorShown = -1;  // what curs_set was last given
  bool tooSmall = false;

  std::deque<Key> keys;
  int emptyWakeups = 0;

  std::vector<std::pair<int, struct sigaction>> savedActions;

  void installHandlers();
  void restoreHandlers();

  void setUpColours();
  short pairOf(const TerminalLook& look) const;
  cchar_t cellCharacter(const Cell& cell) const;

  void serviceEvents();
  void suspend();
  void takeSize();
  void redrawAll();
  void render();
  void drawNotice();
  void setCursor(bool visible);
  bool readPendingInput();
  void printFinalScreen() const;
};

void NcursesTerminal::State::installHandlers() {
  auto install = [this](int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    struct sigaction old {};
    sigaction(signal, &action, &old);
    savedActions.emplace_back(signal, old);
  };
  for (int signal : endSignals) install(signal, onEndSignal, SA_RESTART);
  install(SIGTSTP, onSuspendSignal, SA_RESTART);
  install(SIGWINCH, onRedrawSignal, SA_RESTART);
  install(SIGCONT, onRedrawSignal, SA_RESTART);
  for (int signal : fatalSignals) install(signal, onFatalSignal, SA_RESETHAND | SA_NODEFER);
}

void NcursesTerminal::State::restoreHandlers() {
  for (auto it = savedActions.rbegin(); it != savedActions.rend(); ++it)
    sigaction(it->first, &it->second, nullptr);
  savedActions.clear();
}

// One colour pair per foreground and background: pair number foreground * 8 + background. Pair 0 is
// fixed by curses, so black on black is made the default colours.
void NcursesTerminal::State::setUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  const int foregrounds = (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) ? 16 : 8;
  if (COLORS < 8 || COLOR_PAIRS < foregrounds * 8) return;
  colours = foregrounds;
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int foreground = 0; foreground < foregrounds; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      const int pair = foreground * 8 + background;
      if (pair != 0)
        init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
    }
  }
}

short NcursesTerminal::State::pairOf(const TerminalLook& look) const {
  return colours == 0 ? short{0} : static_cast<short>(look.foreground * 8 + look.background);
}

cchar_t NcursesTerminal::State::cellCharacter(const Cell& cell) const {
  const wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.code)), L'\0'};
  const TerminalLook look = terminalLook(cell.colour, colours);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  cchar_t character{};
  setcchar(&character, text, attributes, pairOf(look), nullptr);
  return character;
}

void NcursesTerminal::State::serviceEvents() {
  if (wakeRead >= 0) {
    char buffer[64];
    while (read(wakeRead, buffer, sizeof buffer) > 0) {
    }
  }
  if (endSignal != 0) throw ProgramInterrupted{endSignal};
  if (suspendPending != 0) {
    suspendPending = 0;
    suspend();
  }
  if (redrawPending != 0) {
    redrawPending = 0;
    takeSize();
    redrawAll();
  }
  for (int bells = bellsPending.exchange(0); bells > 0; --bells) beep();
}

// Ctrl-Z: the terminal goes back to the shell as it was, the program stops, and on `fg` it takes the
// terminal again and draws everything anew (the window may have changed meanwhile).
void NcursesTerminal::State::suspend() {
  endwin();
  std::fflush(stdout);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  pthread_sigmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);  // stopped here until SIGCONT
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  redrawPending = 0;
  takeSize();
  redrawAll();
}

void NcursesTerminal::State::takeSize() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  tooSmall = LINES < neededRows || COLS < neededColumns;
}

void NcursesTerminal::State::redrawAll() {
  werase(stdscr);
  drawnValid = false;
  clearok(curscr, TRUE);
  if (tooSmall) {
    drawNotice();
  } else {
    render();
  }
}

void NcursesTerminal::State::drawNotice() {
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, pairOf(terminalLook(Colour{7, 0}, colours)), nullptr);
  // Short lines, so that the notice reads well in a narrow window too.
  const std::string notice = "STAVORIX needs a window of at least\n" + std::to_string(neededColumns) +
                             " columns and " + std::to_string(neededRows) + " rows.\nThis one has " +
                             std::to_string(COLS) + " columns and " + std::to_string(LINES) +
                             " rows:\nplease make it larger.";
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  setCursor(false);
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesTerminal::State::setCursor(bool visible) {
  const int wanted = visible ? 1 : 0;
  if (cursorShown != wanted) {
    curs_set(wanted);
    cursorShown = wanted;
  }
}

// Writes the cells that differ from what stdscr holds, in runs, and lets curses send what differs
// from the terminal in one update.
void NcursesTerminal::State::render() {
  if (tooSmall) return;
  cchar_t run[screenColumns];
  for (int row = 1; row <= screenRows; ++row) {
    int column = 1;
    while (column <= screenColumns) {
      if (drawnValid && model.at(row, column) == drawn.at(row, column)) {
        ++column;
        continue;
      }
      const int start = column;
      int length = 0;
      while (column <= screenColumns && (!drawnValid || !(model.at(row, column) == drawn.at(row, column)))) {
        run[length++] = cellCharacter(model.at(row, column));
        ++column;
      }
      mvwadd_wchnstr(stdscr, row - 1, start - 1, run, length);
    }
  }
  drawn = model;
  drawnValid = true;
  setCursor(model.cursorVisible());
  wmove(stdscr, model.cursorRow() - 1, model.cursorColumn() - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

// Takes every key curses can give now; true when anything was read at all.
bool NcursesTerminal::State::readPendingInput() {
  bool readAny = false;
  for (;;) {
    wint_t character = 0;
    const int kind = wget_wch(stdscr, &character);
    if (kind == ERR) break;
    readAny = true;
    if (kind == KEY_CODE_YES) {
      if (auto key = keyFromKeyCode(static_cast<int>(character))) keys.push_back(*key);
    } else {
      keys.push_back(keyFromCharacter(static_cast<char32_t>(character)));
    }
  }
  // Keys typed while the notice hides the screen would act on something the user cannot see.
  if (tooSmall) keys.clear();
  return readAny;
}

// The final screen again, on the normal screen, rows up to the last one with something on it.
void NcursesTerminal::State::printFinalScreen() const {
  if (!isCapabilityString(tigetstr("smcup")) || tooSmall) return;
  const Cell blank{};
  int lastRow = 0;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = model.at(row, column);
      if ((cell.code != ' ' && cell.code != 0) || cell.colour.background != blank.colour.background)
        lastRow = row;
    }
  }
  const std::string reset = capability("sgr0");
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = screenColumns;
    while (end > 0 && (model.at(row, end).code == ' ' || model.at(row, end).code == 0) &&
           model.at(row, end).colour.background == 0) {
      --end;
    }
    bool haveLook = false;
    TerminalLook current;
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = model.at(row, column);
      const TerminalLook look = terminalLook(cell.colour, colours);
      if (!haveLook || !(look == current)) {
        out += reset;
        if (colours != 0) {
          out += capability("setaf", look.foreground);
          out += capability("setab", look.background);
        }
        if (look.bold) out += capability("bold");
        if (look.blink) out += capability("blink");
        if (look.reverse) out += capability("rev");
        current = look;
        haveLook = true;
      }
      appendUtf8(out, cp437ToUnicode(cell.code));
    }
    out += reset;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

NcursesTerminal::NcursesTerminal() : state_(std::make_unique<State>()) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throwTerminalFailure("standard input and output must be a terminal");
  }
  chooseLocale();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throwTerminalFailure("cannot create a pipe");
  wakeRead = pipeEnds[0];
  wakeWrite = pipeEnds[1];
  endSignal = 0;
  suspendPending = 0;
  redrawPending = 0;
  // Before curses starts, so that it leaves these signals to us.
  state_->installHandlers();
  state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    state_->restoreHandlers();
    close(wakeRead);
    close(wakeWrite);
    wakeRead = wakeWrite = -1;
    throwTerminalFailure("cannot drive this terminal (is TERM set?)");
  }
  set_term(state_->screen);
  set_escdelay(escapeDelayMilliseconds);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);  // the waiting is done by nextKey() in poll()
  leaveok(stdscr, FALSE);
  // Home and End in the forms that terminals send besides their terminfo entry's.
  define_key("\033[1~", KEY_HOME);
  define_key("\033[H", KEY_HOME);
  define_key("\033OH", KEY_HOME);
  define_key("\033[4~", KEY_END);
  define_key("\033[F", KEY_END);
  define_key("\033OF", KEY_END);
  state_->setUpColours();
  state_->setCursor(false);
  state_->takeSize();
  state_->redrawAll();
}

NcursesTerminal::~NcursesTerminal() {
  endwin();
  state_->printFinalScreen();
  state_->restoreHandlers();
  delscreen(state_->screen);
  close(wakeRead);
  close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

void NcursesTerminal::show(const Screen& screen) {
  State& s = *state_;
  s.serviceEvents();
  if (&screen == s.lastShown && screen.generation() == s.lastGeneration &&
      screen.cursorRow() == s.lastCursorRow && screen.cursorColumn() == s.lastCursorColumn &&
      screen.cursorVisible() == s.lastCursorVisible) {
    return;
  }
  s.lastShown = &screen;
  s.lastGeneration = screen.generation();
  s.lastCursorRow = screen.cursorRow();
  s.lastCursorColumn = screen.cursorColumn();
  s.lastCursorVisible = screen.cursorVisible();
  s.model = screen;
  s.render();
}

std::optional<Key> NcursesTerminal::nextKey(std::optional<double> timeoutSeconds) {
  if (!awaitKey(timeoutSeconds)) return std::nullopt;
  State& s = *state_;
  Key key = s.keys.front();
  s.keys.pop_front();
  return key;
}

bool NcursesTerminal::waitForKey(double timeoutSeconds) { return awaitKey(timeoutSeconds); }

bool NcursesTerminal::awaitKey(std::optional<double> timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  State& s = *state_;
  // A wait of more than a day is as good as none, and keeps the deadline within the clock's range.
  if (timeoutSeconds && !(*timeoutSeconds <= longestTimeoutSeconds)) {
    timeoutSeconds = std::isnan(*timeoutSeconds) ? 0.0 : longestTimeoutSeconds;
  }
  const double seconds = timeoutSeconds.value_or(0.0) > 0.0 ? *timeoutSeconds : 0.0;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    s.serviceEvents();
    if (s.readPendingInput()) s.emptyWakeups = 0;
    if (!s.keys.empty()) return true;
    timespec wait{};
    timespec* waitFor = nullptr;
    if (timeoutSeconds) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
      waitFor = &wait;
    }
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    const int ready = ppoll(watched, 2, waitFor, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throwTerminalFailure(std::string("waiting for a key: ") + std::strerror(errno));
    }
    const short input = watched[0].revents;
    if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw ProgramInterrupted{SIGHUP};
    if ((input & POLLIN) != 0 && watched[1].revents == 0) {
      // Input was ready; if nothing comes of it time after time, the terminal is at its end.
      if (++s.emptyWakeups >= emptyWakeupsForHangup) throw ProgramInterrupted{SIGHUP};
    }
  }
}

void NcursesTerminal::bell() {
  State& s = *state_;
  if (std::this_thread::get_id() == s.owner) {
    beep();
    return;
  }
  // Curses belongs to the program's thread: another thread leaves the bell for it to ring.
  s.bellsPending.fetch_add(1);
  wake();
}

}  // namespace stavorix::platform
