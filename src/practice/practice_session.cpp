// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_session.h"

#include <algorithm>
#include <utility>

#include "practice/log_line.h"

namespace stavorix::practice {

// Deals the questions of a practice run and records how questions ended. Answers gather per quiz
// and position in `recent_`, filled first from the log and then by the questions of practice runs.
// The standing worked out from them decides which notes get a second card and what the advice
// says. The log is read when a standing is first needed or a practice question ends, so
// constructing a session reads nothing.
PracticeSession::PracticeSession(platform::AnswerLog* log, bool practice, NoteChoice notes,
                                 std::int64_t goalHundredths)
    : log_(log), practice_(practice), notes_(std::move(notes)), goal_(goalHundredths) {
  for (HighScoreTable quiz : allQuizzes) {
    recent_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
  }
}

std::vector<int> PracticeSession::positions(HighScoreTable quiz) const {
  // The quiz is checked first because `of` gives the treble list for any quiz but bass. An empty
  // list means all: with only C6 chosen, the treble quiz has one note and the bass quiz its full
  // 19.
  if (quiz != HighScoreTable::noteValue && !notes_.of(quiz).empty()) return notes_.of(quiz);
  std::vector<int> all;
  all.reserve(static_cast<std::size_t>(positionCount(quiz)));
  for (int position = 0; position < positionCount(quiz); ++position) all.push_back(position);
  return all;
}

void PracticeSession::readLogOnce() {
  // A second reading would add every logged answer again.
  if (logRead_ || log_ == nullptr) return;
  logRead_ = true;
  log_->readLines([this](std::string_view line) {
    const auto entry = readLogLine(line);
    if (!entry || entry->outcome == flow::QuestionOutcome::quit) return;
    recent_[indexOf(entry->quiz)][static_cast<std::size_t>(entry->position)].add(recentAnswer(
        entry->quiz, entry->position, entry->keys, entry->hundredths, entry->timeLimit, entry->outcome));
  });
}

Standing PracticeSession::standing(HighScoreTable quiz, int position) {
  readLogOnce();
  return recent_[indexOf(quiz)][static_cast<std::size_t>(position)].standing(goal_);
}

std::optional<int> PracticeSession::deal(HighScoreTable quiz, bool firstOfRun,
                                         const std::function<float()>& random) {
  if (!practice_) return std::nullopt;
  Run& run = runs_[indexOf(quiz)];
  // The weak notes are those of the log as it stands when the run starts; a deck dealt out within
  // the run is dealt again with the same cards.
  if (firstOfRun) {
    run.cards.clear();
    // With 19 notes of which 3 are weak, the run holds 22 cards.
    for (const int position : positions(quiz)) {
      run.cards.push_back(position);
      if (weak(quiz, position)) run.cards.push_back(position);
    }
    run.questions = questionsForDeck(run.cards.size());
    // `lastDealt` is not cleared between runs, so the shuffle is given the previous card even when
    // a new run begins.
    run.deck.shuffle(run.cards, run.lastDealt, random);
  } else if (run.deck.empty()) {
    run.deck.shuffle(run.cards, run.lastDealt, random);
  }
  run.lastDealt = run.deck.deal();
  return run.lastDealt;
}

std::optional<int> PracticeSession::dealPosition(HighScoreTable quiz, bool firstOfRun,
                                                 platform::Console& console) {
  return deal(quiz, firstOfRun, [&console] { return console.random(); });
}

std::optional<int> PracticeSession::questionsInRun(HighScoreTable quiz) const {
  const Run& run = runs_[indexOf(quiz)];
  // There are no cards until the first question is dealt, so the count is known only after that.
  if (!practice_ || run.cards.empty()) return std::nullopt;
  return run.questions;
}

std::vector<std::string> PracticeSession::advice(HighScoreTable quiz) {
  const std::vector<int> notes = positions(quiz);
  const auto standingOf = [this, quiz](int position) { return standing(quiz, position); };
  const auto mastered = std::count_if(notes.begin(), notes.end(), [&](int position) {
    return standingOf(position).level == Level::mastered;
  });
  return {practiseNextLine(quiz, weakNotesFirst(quiz, notes, standingOf), standingOf),
          "Mastered: " + std::to_string(mastered) + " of " + std::to_string(notes.size()) + " notes"};
}

void PracticeSession::learn(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) {
  if (trace.outcome == flow::QuestionOutcome::quit || trace.timeLimit <= 0) return;
  recent_[indexOf(quiz)][static_cast<std::size_t>(position)].add(
      recentAnswer(quiz, position, trace.keys, trace.hundredths, trace.timeLimit, trace.outcome));
}

void PracticeSession::questionEnded(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) {
  // What the log held is read before this run's answers are added to it.
  if (practice_) {
    // Read any later, the log could already hold the answer appended below, and `learn` would
    // count it twice.
    readLogOnce();
    learn(quiz, position, trace);
  }
  // Quits and questions outside practice are logged too, though neither reaches `recent_` through
  // `learn`.
  if (log_ != nullptr) log_->append(logLine(log_->utcSeconds(), quiz, position, trace));
}

}  // namespace stavorix::practice
