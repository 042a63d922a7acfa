// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a practice run deals its questions: every position of the run once in a shuffled deck, the
// weak ones twice, never the same position twice in a row.

#include <functional>
#include <optional>
#include <vector>

namespace stavorix::practice {

class Deck {
 public:
  // Starts the deck afresh with `cards` (a position may be among them twice), shuffled with `random`
  // (uniform numbers in [0, 1)) so that no position comes twice in a row, nor first when it was
  // `previous` (the last one dealt before), as far as the cards allow: a deck of one position has no
  // other order, and neither has a deck of two positions, one of them twice, after that one.
  void shuffle(const std::vector<int>& cards, std::optional<int> previous,
               const std::function<float()>& random);
  bool empty() const { return cards_.empty(); }
  std::size_t size() const { return cards_.size(); }
  // The next position; nullopt when the deck is out.
  std::optional<int> deal();

 private:
  std::vector<int> cards_;  // dealt from the back
};

// The number of questions of a practice run whose deck holds `deckSize` cards: one deck when it
// holds 10 or more, else as many whole decks as make at least 20 questions.
int questionsForDeck(std::size_t deckSize);

}  // namespace stavorix::practice
