#include "scores/score_screens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/fake_platform.h"
#include "support/screen_matchers.h"

namespace stavorix::scores {
namespace {

using app::ScreenId;
using testing::FakePlatform;
using testing::goldenScreen;

// A record as it stands in the file: name 25, score text 10, time-limit text 10.
std::string record(std::string name, std::string score, std::string limit) {
  name.resize(25, ' ');
  score.resize(10, ' ');
  limit.resize(10, ' ');
  return name + score + limit;
}

std::string blankRecords(int count) { return std::string(static_cast<std::size_t>(45 * count), ' '); }

struct ScoreScreenTest : ::testing::Test {
  FakePlatform host;
  platform::Console console{host};
  app::Context ctx{console, app::ProgramState{}};

  std::string path(HighScoreTable table) const { return (host.directory() / tableFileName(table)).string(); }
  void writeFile(HighScoreTable table, const std::string& bytes) const {
    std::ofstream(path(table), std::ios::binary) << bytes;
  }
  std::string fileBytes(HighScoreTable table) const {
    std::ifstream in(path(table), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ScoreScreenTest, AScoreThatDoesNotRankGoesStraightToTheLastPrompt) {
  const std::string table = record("ANNA", " 900", " 1000") + record("BEN", " 10", " 1000") + blankRecords(8);
  writeFile(HighScoreTable::bass, table);
  ctx.state.round.score = 0;
  ctx.state.round.rank = 7;
  host.keys("junk\r");
  EXPECT_EQ(showResults(ctx, HighScoreTable::bass).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  0
Press ENTER to continue.junk
)"));
  EXPECT_EQ(ctx.state.round.rank, 0);
  EXPECT_EQ(fileBytes(HighScoreTable::bass), table);
  EXPECT_EQ(host.posixFiles().openCount(), 0);
  EXPECT_EQ(host.pendingKeys(), 0U);
}

TEST_F(ScoreScreenTest, ARankedScoreTakesTheNameAndStoresItWithTheTimeLimit) {
  writeFile(HighScoreTable::treble, blankRecords(10));
  ctx.state.round.score = 850;
  ctx.state.timeLimit = 250.5F;
  host.keys("Anna Lee\r\r");
  EXPECT_EQ(showResults(ctx, HighScoreTable::treble).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  850
Enter your name: Anna Lee
Press ENTER to continue.
)"));
  EXPECT_EQ(ctx.state.round.rank, 1);
  EXPECT_EQ(fileBytes(HighScoreTable::treble), record("Anna Lee", " 850", " 250.5") + blankRecords(9));
  EXPECT_EQ(host.posixFiles().openCount(), 0);
}

}  // namespace
}  // namespace stavorix::scores
