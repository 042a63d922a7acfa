// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/deck.h"

#include <algorithm>

namespace stavorix::practice {

// Decides which positions count as weak from a ring of recent answers, and deals a shuffled deck
// in which shuffle() puts those twice. add() overwrites the oldest answer once the ring is full;
// until then the filled slots are 0 to count_ - 1, so weak() can read them without regard to age.
void RecentAnswers::add(bool firstTry, float fractionOfLimit) {
  answers_[next_] = {firstTry, fractionOfLimit};
  next_ = (next_ + 1) % kept;
  count_ = std::min(count_ + 1, kept);
}

bool RecentAnswers::weak() const {
  if (count_ == 0) return false;
  std::size_t firstTries = 0;
  std::array<float, kept> fractions{};
  for (std::size_t i = 0; i < count_; ++i) {
    firstTries += answers_[i].firstTry ? 1 : 0;
    fractions[i] = answers_[i].fraction;
  }
  // Below 80%, counted without rounding.
  if (firstTries * 5 < count_ * 4) return true;
  // Sorts the filled part only: the zeros behind it would pull the median down.
  std::sort(fractions.begin(), fractions.begin() + static_cast<std::ptrdiff_t>(count_));
  const float median =
      count_ % 2 == 1 ? fractions[count_ / 2] : (fractions[count_ / 2 - 1] + fractions[count_ / 2]) / 2;
  return median > 0.5F;
}

void Deck::shuffle(const std::vector<int>& positions, const std::function<bool(int)>& weak,
                   const std::function<float()>& random) {
  cards_.clear();
  for (int position : positions) {
    cards_.push_back(position);
    if (weak(position)) cards_.push_back(position);
  }
  // Fisher and Yates: every order equally likely.
  for (std::size_t i = cards_.size(); i > 1; --i) {
    // The min keeps j inside the unshuffled part even if random() returned exactly 1.
    const auto j = std::min(static_cast<std::size_t>(random() * static_cast<float>(i)), i - 1);
    std::swap(cards_[i - 1], cards_[j]);
  }
}

std::optional<int> Deck::deal() {
  if (cards_.empty()) return std::nullopt;
  const int card = cards_.back();
  cards_.pop_back();
  return card;
}

}  // namespace stavorix::practice
