// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The title's banner: STAVORIX in block letters, six rows of 49 columns, the last followed by the
// trade mark. Written as it looks; the console turns it into CP437 when it is printed.

#include <array>
#include <string_view>

namespace stavorix::menus {

inline constexpr std::array<std::string_view, 6> titleBanner = {
    "▄█▀▀▀ ▀▀██▀▀ ▄█▀▀█▄ ██  ██ ▄█▀▀█▄ ██▀█▄ ██ ██  ██",
    "██      ██   ██  ██ ██  ██ ██  ██ ██ ██ ██ ▀█▄▄█▀",
    "▀█▄▄    ██   ██▄▄██ ██  ██ ██  ██ ██▄█▀ ██   ██  ",
    "   ██   ██   ██  ██ ██  ██ ██  ██ ██ █▄ ██   ██  ",
    "   ██   ██   ██  ██  █▄▄█  ██  ██ ██ ██ ██ ▄█▀▀█▄",
    "▀▀▀▀    ▀▀   ▀▀  ▀▀   ▀▀    ▀▀▀▀  ▀▀ ▀▀ ▀▀ ▀▀  ▀▀ TM",
};

}  // namespace stavorix::menus
