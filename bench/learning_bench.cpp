// SPDX-License-Identifier: GPL-3.0-or-later
// Does practice teach faster than the plain run? A simulated student answers the treble quiz's
// notes, dealt once by the plain run's random draw and once by the practice deck (the program's own
// deck and level rule, the answers fed back to it as the log would give them), until every note is
// learnt. The figure: the median over many students of the questions it took, for both dealers.
//   learning_bench [--seeds N] [--notes N] [--slow-notes N] [--middle-notes N] [--slow-chance P]
//                  [--middle-chance P] [--quick-chance P] [--slow-time S] [--middle-time S]
//                  [--quick-time S] [--limit S] [--gain F] [--speedup F] [--fastest S] [--forget F]
//                  [--forget-to P] [--slowdown F] [--slowest S] [--learnt-chance P]
//                  [--learnt-time S] [--stop N] [--goal S]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "practice/practice_session.h"

namespace {

using namespace stavorix;
using flow::HighScoreTable;
using flow::QuestionOutcome;

// Every number of the student, with its default.
struct Student {
  double seeds = 200;
  double notes = 19;
  double slowNotes = 5;  // the rest of the notes are split between the middle and the quick ones
  double middleNotes = 7;
  double slowChance = 0.3;  // of the first key being right
  double middleChance = 0.6;
  double quickChance = 0.9;
  double slowTime = 5;  // seconds of a right answer
  double middleTime = 3.5;
  double quickTime = 2;
  double limit = 10;     // seconds: a miss is revealed at the limit
  double gain = 0.2;     // a question of the note: p rises by gain x (1 - p)
  double speedup = 0.9;  // and its time falls to max(fastest, speedup x time)
  double fastest = 1.2;
  double forget = 0.001;  // a question of another note: p falls by forget x (p - forgetTo)
  double forgetTo = 0.3;
  double slowdown = 0.003;  // and the time grows by this share, up to slowest
  double slowest = 6;
  double learntChance = 0.9;  // a note is learnt at this chance and within this time
  double learntTime = 2.5;
  double stop = 5000;  // questions at most
  double goal = 2.5;   // the speed goal of the practice deck
};

struct Option {
  const char* name;
  double Student::*value;
};
constexpr Option options[] = {
    {"--seeds", &Student::seeds},
    {"--notes", &Student::notes},
    {"--slow-notes", &Student::slowNotes},
    {"--middle-notes", &Student::middleNotes},
    {"--slow-chance", &Student::slowChance},
    {"--middle-chance", &Student::middleChance},
    {"--quick-chance", &Student::quickChance},
    {"--slow-time", &Student::slowTime},
    {"--middle-time", &Student::middleTime},
    {"--quick-time", &Student::quickTime},
    {"--limit", &Student::limit},
    {"--gain", &Student::gain},
    {"--speedup", &Student::speedup},
    {"--fastest", &Student::fastest},
    {"--forget", &Student::forget},
    {"--forget-to", &Student::forgetTo},
    {"--slowdown", &Student::slowdown},
    {"--slowest", &Student::slowest},
    {"--learnt-chance", &Student::learntChance},
    {"--learnt-time", &Student::learntTime},
    {"--stop", &Student::stop},
    {"--goal", &Student::goal},
};

// One student's notes as they stand.
class Learner {
 public:
  Learner(const Student& student, std::mt19937& random) : student_(student), random_(random) {
    const auto count = static_cast<std::size_t>(student.notes);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random_);
    chance_.resize(count);
    time_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t note = order[i];
      const bool slow = static_cast<double>(i) < student.slowNotes;
      const bool middle = !slow && static_cast<double>(i) < student.slowNotes + student.middleNotes;
      chance_[note] = slow ? student.slowChance : middle ? student.middleChance : student.quickChance;
      time_[note] = slow ? student.slowTime : middle ? student.middleTime : student.quickTime;
    }
  }

  // Answers a question of the note, as the quiz would log it, and learns from it.
  flow::QuestionTrace answer(int position) {
    const auto note = static_cast<std::size_t>(position);
    const char letter = practice::answerLetter(HighScoreTable::treble, position);
    flow::QuestionTrace trace;
    trace.timeLimit = static_cast<float>(student_.limit * 100);
    if (std::uniform_real_distribution<double>(0, 1)(random_) < chance_[note]) {
      trace.keys = std::string(1, letter);
      trace.hundredths = static_cast<float>(time_[note] * 100);
      trace.outcome = QuestionOutcome::right;
    } else {
      // Three wrong letters, and the answer is shown at the limit.
      std::string wrong;
      for (const char c : std::string("ABCDEFG")) {
        if (c != letter) wrong += c;
      }
      std::shuffle(wrong.begin(), wrong.end(), random_);
      trace.keys = wrong.substr(0, 3);
      trace.hundredths = trace.timeLimit;
      trace.outcome = QuestionOutcome::revealed;
    }
    for (std::size_t other = 0; other < chance_.size(); ++other) {
      if (other == note) {
        chance_[other] += student_.gain * (1 - chance_[other]);
        time_[other] = std::max(student_.fastest, student_.speedup * time_[other]);
      } else {
        chance_[other] -= student_.forget * (chance_[other] - student_.forgetTo);
        time_[other] = std::min(student_.slowest, time_[other] * (1 + student_.slowdown));
      }
    }
    return trace;
  }

  bool learnt() const {
    for (std::size_t note = 0; note < chance_.size(); ++note) {
      if (chance_[note] < student_.learntChance || time_[note] > student_.learntTime) return false;
    }
    return true;
  }

 private:
  const Student& student_;
  std::mt19937& random_;
  std::vector<double> chance_;
  std::vector<double> time_;
};

// The questions until the student has learnt every note, the plain run's draw dealing them.
int plainRun(const Student& student, unsigned seed) {
  std::mt19937 random(seed);
  Learner learner(student, random);
  const auto notes = static_cast<int>(student.notes);
  int questions = 0;
  while (!learner.learnt() && questions < static_cast<int>(student.stop)) {
    // As the clef quiz draws: every note the same chance, the same one possibly twice in a row.
    const int position = std::clamp(
        static_cast<int>(std::uniform_real_distribution<float>(0, 1)(random) * static_cast<float>(notes)), 0,
        notes - 1);
    (void)learner.answer(position);
    ++questions;
  }
  return questions;
}

// The same, the practice deck dealing, run after run, each answer given back to it.
int practiceRun(const Student& student, unsigned seed) {
  std::mt19937 random(seed);
  Learner learner(student, random);
  practice::NoteChoice notes;
  for (int position = 0; position < static_cast<int>(student.notes); ++position)
    notes.treble.push_back(position);
  practice::PracticeSession session(nullptr, true, notes, std::llround(student.goal * 100));
  const auto draw = [&random] { return std::uniform_real_distribution<float>(0, 1)(random); };
  int questions = 0;
  while (!learner.learnt() && questions < static_cast<int>(student.stop)) {
    int inRun = 0;
    do {
      const int position = *session.deal(HighScoreTable::treble, inRun == 0, draw);
      session.questionEnded(HighScoreTable::treble, position, learner.answer(position));
      ++questions;
      ++inRun;
    } while (inRun < session.questionsInRun(HighScoreTable::treble).value_or(20) && !learner.learnt() &&
             questions < static_cast<int>(student.stop));
  }
  return questions;
}

double median(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  Student student;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      student.seeds = 40;
      continue;
    }
    const Option* found = nullptr;
    for (const Option& option : options) {
      if (argument == option.name) found = &option;
    }
    if (found == nullptr || i + 1 >= argc) {
      (void)std::fprintf(stderr, "learning_bench: unknown option or missing value: %s\n", argument.c_str());
      return 2;
    }
    student.*(found->value) = std::strtod(argv[++i], nullptr);
  }
  if (student.notes < 1 || student.notes > 19 || student.slowNotes + student.middleNotes > student.notes) {
    (void)std::fprintf(stderr,
                       "learning_bench: the notes are 1 to 19, the slow and middle ones among them\n");
    return 2;
  }
  std::vector<int> plain;
  std::vector<int> practised;
  std::vector<double> ratios;  // of each student, practice over plain
  int plainStopped = 0;
  int practiceStopped = 0;
  for (unsigned seed = 1; seed <= static_cast<unsigned>(student.seeds); ++seed) {
    plain.push_back(plainRun(student, seed));
    practised.push_back(practiceRun(student, seed));
    plainStopped += plain.back() >= static_cast<int>(student.stop) ? 1 : 0;
    practiceStopped += practised.back() >= static_cast<int>(student.stop) ? 1 : 0;
    ratios.push_back(static_cast<double>(practised.back()) / std::max(1, plain.back()));
  }
  const double plainMedian = median(plain);
  const double practiceMedian = median(practised);
  const std::string students = std::to_string(static_cast<int>(student.seeds)) + " students";
  stavorix::bench::record("questions until every note is learnt, plain runs (median of " + students + ")",
                          stavorix::bench::fixed(plainMedian, 0, "questions"), "-");
  stavorix::bench::record("questions until every note is learnt, practice runs (median of " + students + ")",
                          stavorix::bench::fixed(practiceMedian, 0, "questions"), "-");
  stavorix::bench::record("practice over plain, ratio of the medians",
                          stavorix::bench::fixed(practiceMedian / plainMedian, 2, "x"), "<= 0.45x");
  stavorix::bench::record("practice over plain, median of each student's ratio",
                          stavorix::bench::fixed(stavorix::bench::percentile(ratios, 0.5), 2, "x"), "-");
  stavorix::bench::record("students stopped at the limit of questions, plain / practice",
                          std::to_string(plainStopped) + " / " + std::to_string(practiceStopped), "-");
  stavorix::bench::printTable();
  return 0;
}
