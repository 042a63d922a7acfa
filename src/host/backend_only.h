// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host backends (ncursesw, ALSA, CUPS, POSIX files) are for the program's entry and their own
// tests. Screens see the host only through platform/platform.h, so that every screen runs on the fake
// host too; a screen that includes a backend stops the build here.

#ifndef STAVORIX_HOST_BACKEND
#error "host/ headers are for the program's entry and the host's tests; screens use platform/platform.h"
#endif
