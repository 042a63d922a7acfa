// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/deck.h"

#include <algorithm>
#include <map>

namespace stavorix::practice {
namespace {

constexpr std::size_t smallestWholeRun = 10;
constexpr std::size_t shortestRun = 20;

// Whether the cards counted in `left` can still be laid out with no position twice in a row, the
// first of them not being `previous`. The position with the most cards must have the others between
// its own: at most one more than them, and then it must come first.
bool canFollow(const std::map<int, std::size_t>& left, std::optional<int> previous) {
  std::size_t total = 0;
  std::size_t most = 0;
  int mostPosition = 0;
  for (const auto& [position, count] : left) {
    total += count;
    if (count > most) {
      most = count;
      mostPosition = position;
    }
  }
  if (total == 0) return true;
  if (most > total - most + 1) return false;
  return !(most == total - most + 1 && previous == mostPosition);
}

}  // namespace

void Deck::shuffle(const std::vector<int>& cards, std::optional<int> previous,
                   const std::function<float()>& random) {
  std::map<int, std::size_t> left;
  for (const int card : cards) ++left[card];
  // When even the best order must repeat a position, the order asks the least it can: first without
  // the one dealt before, then without that either.
  if (!canFollow(left, previous)) previous.reset();
  const bool spread = canFollow(left, previous);

  std::vector<int> order;
  order.reserve(cards.size());
  std::vector<int> pool(cards);
  while (!pool.empty()) {
    // Every card that keeps the rest possible is as likely as any other.
    std::vector<std::size_t> choices;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      const int card = pool[i];
      if (spread && previous == card) continue;
      --left[card];
      if (!spread || canFollow(left, card)) choices.push_back(i);
      ++left[card];
    }
    const auto pick =
        std::min(static_cast<std::size_t>(random() * static_cast<float>(choices.size())), choices.size() - 1);
    const std::size_t at = choices[pick];
    const int card = pool[at];
    --left[card];
    order.push_back(card);
    previous = card;
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Dealt from the back.
  cards_.assign(order.rbegin(), order.rend());
}

std::optional<int> Deck::deal() {
  if (cards_.empty()) return std::nullopt;
  const int card = cards_.back();
  cards_.pop_back();
  return card;
}

int questionsForDeck(std::size_t deckSize) {
  if (deckSize == 0) return 0;
  if (deckSize >= smallestWholeRun) return static_cast<int>(deckSize);
  const std::size_t decks = (shortestRun + deckSize - 1) / deckSize;
  return static_cast<int>(decks * deckSize);
}

}  // namespace stavorix::practice
