// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_session.h"

#include <utility>

#include "practice/log_line.h"

namespace stavorix::practice {
namespace {

// Keeps recent answers per quiz and position, and deals practice questions from decks built on
// them. A deal with a fresh deck asks weak() about positions, and the first such question loads
// the stored log into recent_. After each question, questionEnded() adds the answer to recent_ in
// a practice run and appends it to the log if there is one. The quiz's enum value is the index
// into recent_ and decks_, so the values must stay below the size of allQuizzes.
std::size_t indexOf(HighScoreTable quiz) { return static_cast<std::size_t>(quiz); }

}  // namespace

PracticeSession::PracticeSession(platform::AnswerLog* log, bool practice, NoteChoice notes)
    : log_(log), practice_(practice), notes_(std::move(notes)) {
  for (HighScoreTable quiz : allQuizzes) {
    recent_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
  }
}

std::vector<int> PracticeSession::positions(HighScoreTable quiz) const {
  // NoteChoice::of() returns the treble list for the note-value quiz too, so that quiz is kept out
  // here.
  if (quiz != HighScoreTable::noteValue && !notes_.of(quiz).empty()) return notes_.of(quiz);
  std::vector<int> all;
  all.reserve(static_cast<std::size_t>(positionCount(quiz)));
  for (int position = 0; position < positionCount(quiz); ++position) all.push_back(position);
  return all;
}

void PracticeSession::readLogOnce() {
  if (logRead_ || log_ == nullptr) return;
  // Set before the reading, so a read that ends in an exception is not repeated and no line is
  // added twice.
  logRead_ = true;
  log_->readLines([this](std::string_view line) {
    const auto entry = readLogLine(line);
    if (!entry || entry->outcome == flow::QuestionOutcome::quit) return;
    recent_[indexOf(entry->quiz)][static_cast<std::size_t>(entry->position)].add(
        entry->firstTry(), static_cast<float>(entry->hundredths) / entry->timeLimit);
  });
}

bool PracticeSession::weak(HighScoreTable quiz, int position) {
  readLogOnce();
  return recent_[indexOf(quiz)][static_cast<std::size_t>(position)].weak();
}

std::optional<int> PracticeSession::dealPosition(HighScoreTable quiz, bool firstOfRun,
                                                 platform::Console& console) {
  if (!practice_) return std::nullopt;
  Deck& deck = decks_[indexOf(quiz)];
  // Every run starts with a full deck, so that it asks every note before any comes again.
  if (firstOfRun || deck.empty()) {
    deck.shuffle(
        positions(quiz), [&](int position) { return weak(quiz, position); },
        [&console] { return console.random(); });
  }
  return deck.deal();
}

void PracticeSession::learn(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) {
  // A limit of zero would make the division below meaningless.
  if (trace.outcome == flow::QuestionOutcome::quit || trace.timeLimit <= 0) return;
  // A right answer after a wrong key has two keys and is no first try.
  const bool firstTry = trace.outcome == flow::QuestionOutcome::right && trace.keys.size() == 1;
  recent_[indexOf(quiz)][static_cast<std::size_t>(position)].add(firstTry,
                                                                 trace.hundredths / trace.timeLimit);
}

void PracticeSession::questionEnded(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) {
  // What the log held is read before this run's answers are added to it.
  if (practice_) {
    readLogOnce();
    learn(quiz, position, trace);
  }
  if (log_ != nullptr) log_->append(logLine(log_->utcSeconds(), quiz, position, trace));
}

}  // namespace stavorix::practice
