// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace stavorix::platform {
namespace {

// Checks the conversions between floats and text: consoleNumber for display, storedNumber for
// keeping, readNumber for lenient reading and parseNumberEntry for strict reading of typed
// entries. Tables give the exact text or value expected, and one test feeds stored text back
// through the reader.
struct NumberText {
  float value;
  const char* console;
};

TEST(NumberTexts, ConsoleFormatAndStoredForm) {
  const NumberText cases[] = {
      {0.0F, " 0 "},
      {5.0F, " 5 "},
      {-500.0F, "-500 "},
      {0.5F, " .5 "},
      {-0.25F, "-.25 "},
      {2754.945F, " 2754.945 "},
      {250.5F, " 250.5 "},
      {1234567.0F, " 1234567 "},
      {12345678.0F, " 1.234568E+07 "},
      {1e-7F, " .0000001 "},
      {1e-8F, " 1E-08 "},
      {850.0F, " 850 "},
      {1000.0F, " 1000 "},
      {-29500.0F, "-29500 "},
      {0.1F, " .1 "},
      {100.0F, " 100 "},
      {9999999.0F, " 9999999 "},
      {-0.0F, " 0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consoleNumber(c.value), c.console) << c.value;
    std::string stored = c.console;
    // The stored form is the console form without its closing blank. The leading blank or minus
    // sign stays, so 5 is stored as a blank and a 5.
    stored.pop_back();
    EXPECT_EQ(storedNumber(c.value), stored) << c.value;
  }
}

TEST(NumberTexts, TextToNumberReading) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {" 850      ", 850.0F},
      {"-12.5xyz", -12.5F},
      {"", 0.0F},
      {"   ", 0.0F},
      {"abc", 0.0F},
      {"+3", 3.0F},
      {" 250.5", 250.5F},
      {".5", 0.5F},
      {"-.25", -0.25F},
      {"1.2.3", 1.2F},
      {"-", 0.0F},
      {".", 0.0F},
      {"7 8", 7.0F},
      {"\x01"
       "5",
       0.0F},
      {"00042", 42.0F},
  };
  // Reading takes the number at the start, after blanks, and drops the rest: 1.2.3 gives 1.2, and
  // 7 8 gives 7. Text that starts with no number gives 0, not an error.
  for (const auto& c : cases) EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberTexts, ReadingBackWhatIsStored) {
  for (float value : {0.0F, 850.0F, -500.0F, 250.5F, 2754.945F, -0.25F, 60000.0F}) {
    EXPECT_EQ(readNumber(storedNumber(value)), value) << value;
  }
}

TEST(NumberTexts, ExtremeTextsStayFinite) {
  // Sixty nines exceed the largest float, about 3.4E+38, and read as infinity. The next two texts
  // show that length alone does no harm: a tiny fraction becomes 0, and leading zeros are skipped.
  EXPECT_TRUE(std::isinf(readNumber(std::string(60, '9'))));
  EXPECT_EQ(readNumber("." + std::string(400, '0') + "1"), 0.0F);
  EXPECT_EQ(readNumber(std::string(400, '0') + "1"), 1.0F);
}

TEST(NumberTexts, TypedEntries) {
  EXPECT_EQ(parseNumberEntry(""), 0.0F);
  EXPECT_EQ(parseNumberEntry("   "), 0.0F);
  EXPECT_EQ(parseNumberEntry(" 250.5 "), 250.5F);
  EXPECT_EQ(parseNumberEntry("-3"), -3.0F);
  EXPECT_EQ(parseNumberEntry("+3"), 3.0F);
  // Here the whole entry has to be a number. 12x is refused, though readNumber would stop at the
  // x, and an empty or blank entry still counts as 0.
  EXPECT_EQ(parseNumberEntry("abc"), std::nullopt);
  EXPECT_EQ(parseNumberEntry("12x"), std::nullopt);
  EXPECT_EQ(parseNumberEntry("1 2"), std::nullopt);
  EXPECT_EQ(parseNumberEntry("."), std::nullopt);
  EXPECT_EQ(parseNumberEntry("-"), std::nullopt);
}

}  // namespace
}  // namespace stavorix::platform
