// SPDX-License-Identifier: GPL-3.0-or-later
// The answer log and the report of the real program: a treble run logged line by line, the default
// log of a practice run, a class's logs, a log that cannot be written, the report on the command
// line, and a run without the options that leaves no log anywhere.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quiz_player.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// The treble staff's notes by screen row, row 1 first, as a musician names them.
const std::vector<std::string> treblePitches = {"C6", "B5", "A5", "G5", "F5", "E5", "D5", "C5", "B4", "A4",
                                                "G4", "F4", "E4", "D4", "C4", "B3", "A3", "G3", "F3"};

// Cuts the text at each separator by searching on from the end of the last one found. Empty pieces
// between separators are kept, which the log's empty fields need: "a,,b" gives "a", "" and "b".
// The separator must not be empty, or the search would never move forward.
std::vector<std::string> splitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // What follows the last separator is a part only when it is not empty, so a log ending in a line
  // end gives no extra blank line at the end.
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// The letters of the staff other than `letter`, as many as asked.
std::string wrongLetters(char letter, std::size_t count) {
  std::string wrong;
  // Runs up the alphabet, so the result is predictable: for 'B' and three letters it is "ACD".
  // There are six other letters at most, and a larger count gives those six.
  for (char c = 'A'; c <= 'G' && wrong.size() < count; ++c) {
    if (c != letter) wrong += c;
  }
  return wrong;
}

// Waits for the question's prompt and reads the note off the staff: its row, 0 for none.
int awaitQuestion(TerminalSession& session, int question) {
  // A prompt that never appears also gives 0, so a caller that asserts a row of at least 1 catches
  // both failures before using the row as an index.
  if (!session.waitForText(promptFor(question))) return 0;
  return noteRow(session.screenLines());
}

// An ASSERT leaves just this function, not the test that called it, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void startAtTheMainMenu(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
}

// The wait for the menu comes first because callers may have just sent a 'q' to leave a quiz, and
// the next one must reach the menu. Waiting for the exit at the end lets the callers look at the
// exit status and the files afterwards.
void quitFromTheMainMenu(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("q");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
}

// A `--notes F5` run from the title: F5 on the top line of the staff, answered right, then the
// second F5 left with the quit key and the program ended from the main menu.
void answerOneF5AndQuit(TerminalSession& session) {
  ASSERT_NO_FATAL_FAILURE(startAtTheMainMenu(session));
  session.sendKeys("t");
  EXPECT_EQ(awaitQuestion(session, 1), 5) << session.screenText();
  session.sendKeys("f");
  ASSERT_TRUE(session.waitForText("YES!  THE NOTE IS 'F'")) << session.screenText();
  session.sendKey("Enter");
  EXPECT_EQ(awaitQuestion(session, 2), 5) << session.screenText();
  session.sendKeys("q");
  ASSERT_NO_FATAL_FAILURE(quitFromTheMainMenu(session));
}

// Plays four questions, each ending in a different way, and notes while playing what the log
// should say of them. The log is compared once the program has ended.
TEST(AnswerLog, EveryQuestionOfARunIsOneLine) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession::Options options;
  // With exec the program takes the shell's place, so the exit status seen at the end is its own.
  options.script = "exec \"$STAVORIX\" --log answers.csv";
  TerminalSession session(options);
  ASSERT_NO_FATAL_FAILURE(startAtTheMainMenu(session));
  // Three seconds a question, so that the timeout comes soon.
  session.sendKeys("s");
  ASSERT_TRUE(session.waitForText("Enter time limit")) << session.screenText();
  // The limit is typed in hundredths of a second: 300 here is logged as 300 in the limit field and
  // as 3.00 seconds for the timeout.
  session.sendKeys("300");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("t");

  // The program chooses the notes, so the expected values are read off the screen. Both lists get
  // one entry per question, in order: entry i belongs to log line i + 1, after the heading.
  std::vector<std::string> pitches;
  std::vector<std::string> keys;
  // 1: a wrong letter, then the right one.
  int row = awaitQuestion(session, 1);
  ASSERT_GE(row, 1) << session.screenText();
  // Rows count from 1 and the list from 0, and a pitch starts with its letter: row 5 is entry 4,
  // "F5", which gives 'F'.
  char letter = treblePitches[static_cast<std::size_t>(row - 1)][0];
  keys.push_back(wrongLetters(letter, 1) + letter);
  pitches.push_back(treblePitches[static_cast<std::size_t>(row - 1)]);
  // Adding 32 makes an ASCII capital lower case, 'A' (65) to 'a' (97). The log is still expected
  // to hold the capital, so for an F the keys typed are "aF" and the keys logged "AF".
  session.sendKeys(std::string(1, static_cast<char>(keys.back()[0] + 32)) + letter);  // lower case too
  ASSERT_TRUE(session.waitForText("YES!  THE NOTE IS")) << session.screenText();
  session.sendKey("Enter");
  // 2: three wrong letters reveal it.
  row = awaitQuestion(session, 2);
  ASSERT_GE(row, 1) << session.screenText();
  letter = treblePitches[static_cast<std::size_t>(row - 1)][0];
  // The right letter is never typed here, so the logged keys are the three wrong ones alone.
  keys.push_back(wrongLetters(letter, 3));
  pitches.push_back(treblePitches[static_cast<std::size_t>(row - 1)]);
  session.sendKeys(keys.back());
  ASSERT_TRUE(session.waitForText("PRESS ENTER")) << session.screenText();
  session.sendKey("Enter");
  // 3: no key until the limit has passed.
  row = awaitQuestion(session, 3);
  ASSERT_GE(row, 1) << session.screenText();
  // No key was pressed, so the keys field of this line must be empty.
  keys.emplace_back();
  pitches.push_back(treblePitches[static_cast<std::size_t>(row - 1)]);
  // The wait is far longer than the three-second limit, so a slow machine does not fail the test.
  ASSERT_TRUE(session.waitForText("PRESS ENTER", std::chrono::seconds(30))) << session.screenText();
  session.sendKey("Enter");
  // 4: the quit key.
  row = awaitQuestion(session, 4);
  ASSERT_GE(row, 1) << session.screenText();
  // The quit key is logged like an answer, as a capital, though it is typed in lower case below.
  keys.emplace_back("Q");
  pitches.push_back(treblePitches[static_cast<std::size_t>(row - 1)]);
  session.sendKeys("q");
  ASSERT_NO_FATAL_FAILURE(quitFromTheMainMenu(session));
  EXPECT_EQ(session.exitStatus(), 0);

  const std::string log = session.readFile("answers.csv");
  // Checked on the whole text, because splitText gives the same parts whether or not the last line
  // was finished.
  ASSERT_EQ(log.substr(log.size() - 2), "\r\n") << log;
  const std::vector<std::string> lines = splitText(log, "\r\n");
  // The heading and one line for each of the four questions.
  ASSERT_EQ(lines.size(), 5U) << log;
  EXPECT_EQ(lines[0], "when,quiz,time_limit,note,answer,keys,seconds,outcome");
  const char* outcomes[] = {"right", "revealed", "timeout", "quit"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i + 1]);
    // The added comma closes the last field, so that it would be counted even if it were empty;
    // splitText drops an empty last part.
    const std::vector<std::string> fields = splitText(lines[i + 1] + ",", ",");
    ASSERT_EQ(fields.size(), 8U);
    // When: YYYY-MM-DDThh:mm:ssZ.
    EXPECT_EQ(fields[0].size(), 20U);
    EXPECT_EQ(fields[0].find_first_not_of("0123456789-T:Z"), std::string::npos);
    // Character 10 parts the date from the time and character 19 is the last of the twenty.
    EXPECT_EQ(fields[0].substr(10, 1) + fields[0].substr(19), "TZ");
    EXPECT_EQ(fields[1], "treble");
    EXPECT_EQ(fields[2], "300");
    EXPECT_EQ(fields[3], pitches[i]);
    // The answer is the pitch without its octave: "F5" is answered by "F".
    EXPECT_EQ(fields[4], pitches[i].substr(0, 1));
    EXPECT_EQ(fields[5], keys[i]);
    EXPECT_EQ(fields[7], outcomes[i]);
    // Seconds with two decimals: the limit itself for the timeout, less for the others.
    ASSERT_GE(fields[6].size(), 4U);
    // The shortest form is one digit, the point and two decimals. In "3.00" the point is at index
    // 1, which is the length 4 less 3.
    EXPECT_EQ(fields[6][fields[6].size() - 3], '.');
    if (i == 2) {
      EXPECT_EQ(fields[6], "3.00");
    } else {
      EXPECT_LE(std::stod(fields[6]), 3.0);
    }
  }
}

TEST(AnswerLog, APracticeRunLogsToTheStateDirectory) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const testing::TempDir home("stavorix-home");
  TerminalSession::Options options;
  options.environment = {{"HOME", home.path().string()}, {"XDG_STATE_HOME", ""}};
  options.script = "exec \"$STAVORIX\" --notes F5";
  TerminalSession session(options);
  // Only F5 is asked, on the top line of the staff.
  ASSERT_NO_FATAL_FAILURE(answerOneF5AndQuit(session));
  const std::vector<std::string> lines =
      splitText(testing::readWholeFile(home.path() / ".local/state/stavorix/answers.csv"), "\r\n");
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_NE(lines[1].find(",treble,1000,F5,F,F,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",treble,1000,F5,F,Q,"), std::string::npos) << lines[2];
}

TEST(AnswerLog, WithoutTheOptionsNoLogIsKept) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const testing::TempDir home("stavorix-home");
  TerminalSession::Options options;
  // Both places where a default log could go lie under the scratch directory, so a single look at
  // it finds a log in either.
  options.environment = {{"HOME", home.path().string()},
                         {"XDG_STATE_HOME", (home.path() / "state").string()}};
  TerminalSession session(options);
  ASSERT_NO_FATAL_FAILURE(startAtTheMainMenu(session));
  session.sendKeys("t");
  const int row = awaitQuestion(session, 1);
  ASSERT_GE(row, 1) << session.screenText();
  // One question is answered and another quit, so there would be lines to write if a log were
  // kept.
  session.sendKeys(std::string(1, treblePitches[static_cast<std::size_t>(row - 1)][0]));
  ASSERT_TRUE(session.waitForText("YES!  THE NOTE IS")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_GE(awaitQuestion(session, 2), 1) << session.screenText();
  session.sendKeys("q");
  ASSERT_NO_FATAL_FAILURE(quitFromTheMainMenu(session));
  // Nothing in the home directory, and only the three blank score files in the working directory.
  EXPECT_TRUE(fs::is_empty(home.path()));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(session.workDir())) {
    files.push_back(entry.path().filename().string());
    // Ten records of 45 bytes make 450 blanks: the run that was quit has stored no score.
    EXPECT_EQ(session.readFile(files.back()), std::string(450, ' ')) << files.back();
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"HIGHALT.DAT", "HIGHBASS.DAT", "HIGHTREB.DAT"}));
}

// A log the program may not write (a directory in its place, a link another user planted in a
// sticky directory): the quiz goes on, the file the link leads to is untouched, and one line on stderr
// says why once the terminal is given back.
TEST(AnswerLog, ALogThatCannotBeWrittenIsToldAtTheEnd) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* setup;
    const char* log;
    const char* why;
  } cases[] = {
      {"mkdir answers", "answers", "Is a directory"},
      {"mkdir -m 1777 shared && echo precious > victim && ln -s ../victim shared/answers.csv && "
       "chown -h 4242 shared/answers.csv",
       "shared/answers.csv", "a link in a directory others may write in, not both the user's own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    if (::geteuid() != 0 && std::string(c.setup).find("chown") != std::string::npos) continue;
    TerminalSession::Options options;
    options.script = std::string(c.setup) + "; exec \"$STAVORIX\" --log " + c.log;
    TerminalSession session(options);
    ASSERT_NO_FATAL_FAILURE(startAtTheMainMenu(session));
    session.sendKeys("t");
    ASSERT_GE(awaitQuestion(session, 1), 1) << session.screenText();
    session.sendKeys("q");
    ASSERT_NO_FATAL_FAILURE(quitFromTheMainMenu(session));
    EXPECT_EQ(session.exitStatus(), 0);
    // One line on stderr once the terminal is given back; the window wraps it, and a blank at the
    // end of a row does not show.
    const auto squeezed = [](const std::string& text) {
      std::string kept;
      for (const char ch : text) {
        if (ch != '\n' && ch != ' ') kept += ch;
      }
      return kept;
    };
    const std::string line = squeezed(std::string("stavorix: could not write the answer log '") + c.log +
                                      "': " + c.why + " (1 answer not logged)");
    EXPECT_TRUE(session.waitFor([&](const std::string& screen) {
      return squeezed(screen).find(line) != std::string::npos;
    })) << session.screenText();
    if (fs::exists(session.workDir() / "victim")) {
      EXPECT_EQ(session.readFile("victim"), "precious\n");
    }
  }
}

// The report runs without a terminal: stdin from /dev/null, stdout and stderr to files.
struct Printed {
  int status = -1;
  std::string out;
  std::string err;
};
// The child is waited for before its output is read, so the texts are complete. They are held as
// strings, so several runs can use the same directory one after another.
Printed runWithoutTerminal(const std::vector<std::string>& arguments, const fs::path& in) {
  testing::ChildOptions options;
  options.stdoutPath = in / "stdout";
  options.stderrPath = in / "stderr";
  std::vector<std::string> argv = {TerminalSession::programPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Printed printed;
  printed.status = testing::waitChild(testing::startChild(argv, options), std::chrono::seconds(60));
  printed.out = testing::readWholeFile(options.stdoutPath);
  printed.err = testing::readWholeFile(options.stderrPath);
  return printed;
}

TEST(AnswerReport, OnTheCommandLine) {
  const testing::TempDir scratch("stavorix-report");
  const fs::path log = scratch.path() / "log.csv";
  testing::writeWholeFile(log,
                          "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n"
                          "2026-12-24T10:00:00Z,bass,1000,C4,C,DC,1.25,right\r\n"
                          "not a line of the log\r\n"
                          "2026-12-25T10:00:00Z,bass,1000,C4,C,C,1.00,right\r\n");
  const std::string csvHeader =
      "quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level\n";
  Printed csv = runWithoutTerminal({"--report", "--csv", "--log", log.string()}, scratch.path());
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, csvHeader + "bass,C4,2,1,1.13,D,1,0,new\n");
  EXPECT_EQ(csv.err, "stavorix: 1 line of the log could not be read and was skipped\n");

  csv = runWithoutTerminal({"--report", "--log", log.string(), "--csv", "--since", "2026-12-25"},
                           scratch.path());
  EXPECT_EQ(csv.out, csvHeader + "bass,C4,1,1,1.00,,0,0,new\n");

  const Printed text = runWithoutTerminal({"--report", "--log", log.string()}, scratch.path());
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("BASS CLEF: 2 answers, 50% right at the first try, mastered 0 of 19\n"
                          "Practise next: none\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("1 line of the log could not be read and was skipped."), std::string::npos);
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colour into a file";
}

// Command lines, each against its status and what it says: the options refused, the logs that
// cannot be read, and those that can.
TEST(AnswerReport, CommandLines) {
  const testing::TempDir scratch("stavorix-report");
  const std::string dir = scratch.path().string();
  testing::writeWholeFile(scratch.path() / "empty.csv", "");
  testing::writeWholeFile(
      scratch.path() / "quoted.csv",
      "\"when\",\"quiz\",\"time_limit\",\"note\",\"answer\",\"keys\",\"seconds\",\"outcome\"\r\n"
      "\"2026-12-24T10:00:00Z\",\"bass\",\"1000\",\"C4\",\"C\",\"DC\",\"1.25\",\"right\"\r\n");
  const std::string tryHelp = "Try 'stavorix --help' for more information.\n";
  const std::string reportTakes =
      "stavorix: --report takes only -d, --log, --class, --csv, --goal and --since\n";
  const std::string sets = " (pitches such as C4,G4,F5, or lines, spaces or ledger)\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string out;  // the start of what it prints
  } cases[] = {
      {{"--notes", "C4,D6"},
       2,
       "stavorix: --notes: 'D6' is no note of the treble or bass quiz" + sets + tryHelp,
       ""},
      {{"--notes", "spaces,G1"},
       2,
       "stavorix: --notes: 'G1' is no note of the treble or bass quiz" + sets + tryHelp,
       ""},
      // LEDGER is a set, read before the report refuses it.
      {{"--notes", "LEDGER", "--report"}, 2, reportTakes + tryHelp, ""},
      {{"--report", "--since", "2026-02-30"},
       2,
       "stavorix: --since: '2026-02-30' is no date of the form YYYY-MM-DD\n" + tryHelp,
       ""},
      {{"--csv"}, 2, "stavorix: --csv, --since and --class go with --report\n" + tryHelp, ""},
      {{"--class"}, 2, "stavorix: --csv, --since and --class go with --report\n" + tryHelp, ""},
      {{"--report", "--practice"}, 2, reportTakes + tryHelp, ""},
      {{"--goal", "0.4", "--practice"},
       2,
       "stavorix: --goal: '0.4' is no number of seconds from 0.5 to 30\n" + tryHelp,
       ""},
      {{"--goal", "30.5", "--report"},
       2,
       "stavorix: --goal: '30.5' is no number of seconds from 0.5 to 30\n" + tryHelp,
       ""},
      {{"--goal", "2s", "--report"},
       2,
       "stavorix: --goal: '2s' is no number of seconds from 0.5 to 30\n" + tryHelp,
       ""},
      {{"--goal", "3"}, 2, "stavorix: --goal goes with --practice, --notes or --report\n" + tryHelp, ""},
      {{"--log", "a.csv", "--log", "b.csv"}, 2, "stavorix: --log may be given only once\n" + tryHelp, ""},
      {{"--report", "--class", "--log", "a.csv"},
       2,
       "stavorix: --class reads every log of the class: it takes no --log\n" + tryHelp,
       ""},
      {{"--report", "--log", dir + "/missing.csv"},
       1,
       "stavorix: cannot read the answer log '" + dir + "/missing.csv': No such file or directory\n",
       ""},
      {{"--report", "--log", dir},
       1,
       "stavorix: cannot read the answer log '" + dir + "': not a regular file\n",
       ""},
      {{"--report", "--log", dir + "/empty.csv"}, 0, "", "STAVORIX answer report\nNo answers in the log.\n"},
      {{"--report", "--csv", "--goal", "1", "--log", dir + "/quoted.csv"},
       0,
       "",
       "quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level\nbass,C4,1,0,1.25,"
       "D,1,0,new\n"},
      {{"-d", dir, "--report", "--class"},
       1,
       "stavorix: " + dir +
           " is no class directory: it must be one others may write in, with a folder answers/\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string command;
    for (const std::string& argument : c.arguments) command += " " + argument;
    SCOPED_TRACE(command);
    const Printed printed = runWithoutTerminal(c.arguments, scratch.path());
    EXPECT_EQ(printed.status, c.status);
    EXPECT_EQ(printed.err, c.err);
    EXPECT_EQ(printed.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(printed.out, "");
    }
  }
}

// Out of memory is one line and status 1, never an abort.
TEST(AnswerReport, OutOfMemoryIsOneLine) {
  const testing::TempDir scratch("stavorix-report");
  testing::writeWholeFile(scratch.path() / "bad-alloc-now", "");
  testing::ChildOptions options;
  // A sanitizer's runtime must come first, unless it is told not to mind the shim before it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");  // NOLINT(concurrency-mt-unsafe): one thread
  options.environment = {
      {"LD_PRELOAD", STAVORIX_BAD_ALLOC_SHIM},
      {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0"}};
  options.workDir = scratch.path().string();
  options.stdoutPath = (scratch.path() / "stdout").string();
  options.stderrPath = (scratch.path() / "stderr").string();
  const int status = testing::waitChild(
      testing::startChild({TerminalSession::programPath(), "--report", "--log", "none.csv"}, options),
      std::chrono::seconds(60));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::readWholeFile(options.stderrPath), "stavorix: out of memory\n");
}

// Under every limit of address space from one the program cannot even load under to one it needs
// none of, the report ends with 0 or with one line and status 1, never with an uncaught failure.
TEST(AnswerReport, UnderAnyMemoryLimitNoAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any limit here";
#else
  const testing::TempDir scratch("stavorix-report");
  std::string log = "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n";
  for (int i = 0; i < 2000; ++i) {
    log += "2026-12-24T10:00:00Z,bass,1000,C4,C,DC,1.25,right\r\n";
    log += "2026-12-25T10:00:00Z,values,1000,quarter-rest,Q,Q,1.00,right\r\n";
  }
  testing::writeWholeFile(scratch.path() / "log.csv", log);
  int loaded = 0;
  int outOfMemory = 0;
  for (int kilobytes = 3000; kilobytes <= 40000; kilobytes += kilobytes < 12000 ? 16 : 500) {
    SCOPED_TRACE(kilobytes);
    testing::ChildOptions options;
    options.stdoutPath = (scratch.path() / "stdout").string();
    options.stderrPath = (scratch.path() / "stderr").string();
    const int status = testing::waitChild(
        testing::startChild(
            {"sh", "-c", "ulimit -v " + std::to_string(kilobytes) + R"( && exec "$0" --report --log "$1")",
             TerminalSession::programPath(), (scratch.path() / "log.csv").string()},
            options),
        std::chrono::seconds(60));
    const std::string err = testing::readWholeFile(options.stderrPath);
    // The loader could not map the program's libraries; or, just above, the C++ runtime could not
    // make its reserve for exceptions at its start, so that not even std::bad_alloc can be thrown.
    if (status == 127 || err == "terminate called without an active exception\n") continue;
    ++loaded;
    if (status == 1) {
      ++outOfMemory;
      EXPECT_EQ(err.rfind("stavorix: out of memory", 0), 0U) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      ASSERT_EQ(status, 0) << err;
      EXPECT_NE(testing::readWholeFile(options.stdoutPath).find("BASS CLEF: 2000 answers"),
                std::string::npos);
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(outOfMemory, 0) << "no limit was between the loader's and the report's needs";
#endif
}

// A class directory: the teacher's, group-writable, with a folder answers/ (setgid and sticky). A
// practice run there logs to answers/LOGIN.csv, made mode 0640; the student's report reads it, and
// the teacher's report has a row per student.
TEST(ClassLog, APracticeRunLogsToTheClassAndTheTeacherSeesTheClass) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const testing::TempDir home("stavorix-home");
  const testing::TempDir classDir("stavorix-class");
  const fs::path answers = classDir.path() / "answers";
  fs::create_directory(answers);
  fs::permissions(classDir.path(), static_cast<fs::perms>(02775));
  fs::permissions(answers, static_cast<fs::perms>(03775));
  testing::writeWholeFile(answers / "zoe.csv",
                          "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n"
                          "2026-12-24T10:00:00Z,bass,1000,C4,C,DC,1.25,right\r\n");
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string login = user->pw_name;
  ASSERT_LT(login, "zoe") << "the rows below are in order of login";

  TerminalSession::Options options;
  options.environment = {{"HOME", home.path().string()}, {"XDG_STATE_HOME", ""}};
  options.script = "umask 022; exec \"$STAVORIX\" -d '" + classDir.path().string() + "' --notes F5";
  TerminalSession session(options);
  ASSERT_NO_FATAL_FAILURE(answerOneF5AndQuit(session));

  const fs::path own = answers / (login + ".csv");
  const std::vector<std::string> lines = splitText(testing::readWholeFile(own), "\r\n");
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_NE(lines[1].find(",treble,1000,F5,F,F,"), std::string::npos) << lines[1];
  struct stat info {};
  ASSERT_EQ(::stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  struct stat folder {};
  ASSERT_EQ(::stat(answers.c_str(), &folder), 0);
  EXPECT_EQ(info.st_gid, folder.st_gid);
  EXPECT_FALSE(fs::exists(home.path() / ".local/state/stavorix/answers.csv"));

  const Printed mine = runWithoutTerminal({"-d", classDir.path().string(), "--report", "--csv"}, home.path());
  EXPECT_EQ(mine.status, 0) << mine.err;
  const std::string header =
      "quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level\n";
  EXPECT_EQ(mine.out.substr(0, header.size() + 14), header + "treble,F5,1,1,") << mine.out;
  EXPECT_EQ(mine.out.substr(mine.out.size() - 10), ",,0,0,new\n") << mine.out;
  const Printed all =
      runWithoutTerminal({"-d", classDir.path().string(), "--report", "--class", "--csv"}, home.path());
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "student,quiz,answers,first_try,mastered,weakest\n" + login +
                         ",treble,1,1,0,\nzoe,bass,1,0,0,\n");
  const Printed table =
      runWithoutTerminal({"-d", classDir.path().string(), "--report", "--class"}, home.path());
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.rfind("STAVORIX class report: 2 students\n", 0), 0U) << table.out;
}

}  // namespace
}  // namespace stavorix::e2e
