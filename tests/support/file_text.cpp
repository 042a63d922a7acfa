// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_text.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace stavorix::testing {

// Reads and writes whole files in binary, so line ends stay as they are, and polls a file by
// rereading it until its content matches.
std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string waitForOutput(const std::filesystem::path& path, const std::string& expected,
                          std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got = readWholeFile(path);
  // The file is read once before the deadline counts, so even a zero timeout compares the content
  // once.
  while (got != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = readWholeFile(path);
  }
  return got;
}

}  // namespace stavorix::testing
