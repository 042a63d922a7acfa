#pragma once
// The three score tables, one per quiz.

namespace stavorix::scores {

enum class HighScoreTable { treble, bass, alternate };

}  // namespace stavorix::scores
