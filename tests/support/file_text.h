// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files as text, and waiting for one that another process writes.

#include <chrono>
#include <filesystem>
#include <string>

namespace stavorix::testing {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// Writes the text as the file's whole content.
void writeWholeFile(const std::filesystem::path& path, const std::string& text);

// A print job reaches its device file some time after the program has let go of it: waits (bounded,
// polling) until the file holds `expected`, and returns what it holds then, so that a failure shows it.
std::string waitForOutput(const std::filesystem::path& path, const std::string& expected,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace stavorix::testing
