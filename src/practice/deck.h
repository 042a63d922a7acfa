// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a practice run deals its questions: every position once in a shuffled deck, the weak ones
// twice, and a fresh shuffle when the deck is out.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace stavorix::practice {

// The last answers given at one position, for telling whether it is weak.
class RecentAnswers {
 public:
  static constexpr std::size_t kept = 10;

  // `fractionOfLimit`: the time taken over the time limit it was asked under.
  void add(bool firstTry, float fractionOfLimit);
  std::size_t count() const { return count_; }

  // Weak: right at the first try in less than 80% of the answers kept, or a median time above half
  // the limit. A position never answered is not weak.
  bool weak() const;

 private:
  struct Answer {
    bool firstTry = false;
    float fraction = 0;
  };
  std::array<Answer, kept> answers_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

class Deck {
 public:
  // Starts the deck afresh: each of `positions` once, those that `weak` names twice, shuffled with
  // `random` (uniform numbers in [0, 1)).
  void shuffle(const std::vector<int>& positions, const std::function<bool(int)>& weak,
               const std::function<float()>& random);
  bool empty() const { return cards_.empty(); }
  std::size_t size() const { return cards_.size(); }
  // The next position; nullopt when the deck is out.
  std::optional<int> deal();

 private:
  std::vector<int> cards_;  // dealt from the back
};

}  // namespace stavorix::practice
