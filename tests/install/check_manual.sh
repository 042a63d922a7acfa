#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page: mandoc has no warning about it, nor groff in the C locale (a glyph it lacks would
# be lost on a terminal without it), the FILES line reads as a list of names, the options and the
# sections a user looks for are there, the class set-up has the README's commands, and the page
# carries the version the build has.
#   check_manual.sh PAGE VERSION
set -euo pipefail
page="$1"
version="$2"
if ! command -v mandoc >/dev/null 2>&1; then
  echo "mandoc is not installed (package mandoc)"
  exit 77
fi

fail=0
mandoc -T lint -W warning "$page" || fail=1
# Overstruck bold and underlined letters back to plain text.
rendered="$(mandoc -T ascii "$page" | sed 's/.\x08//g')"
for text in 'HIGHTREB.DAT, HIGHBASS.DAT, HIGHALT.DAT' '-d dir, --directory dir' '--help' '--version' \
  'DATA DIRECTORY' '~/.local/share/stavorix' 'STAVORIX_DIR' 'less /usr/share/games/stavorix/INSTRUCT.DOC' \
  'BUGS' 'AUTHORS' 'COPYRIGHT' 'GPLv3+'; do
  if ! grep -qF -- "$text" <<<"$rendered"; then
    echo "the rendered page lacks: $text"
    fail=1
  fi
done
if command -v groff >/dev/null 2>&1; then
  for device in ascii utf8; do
    said="$(LC_ALL=C groff -ww -man -T"$device" -z "$page" 2>&1)"
    if [ -n "$said" ]; then
      echo "groff -T$device in the C locale: $said"
      fail=1
    fi
  done
fi
# The class set-up is the README's, command for command (the package test runs the README's).
readme="$(dirname "$page")/../README.md"
commands="$(awk '/^## Teaching a class/ { section = 1; next }
                 section && /^## / { exit }
                 section && /^```/ { if (inside) exit; inside = 1; next }
                 inside { print }' "$readme")"
[ -n "$commands" ] || { echo "README.md has no commands under Teaching a class"; fail=1; }
while IFS= read -r line; do
  if ! grep -qxF -- "              $line" <<<"$rendered"; then
    echo "the manual's TEACHING A CLASS lacks the README's command: $line"
    fail=1
  fi
done <<<"$commands"
if ! head -n 1 "$page" | grep -qF "\"stavorix $version\""; then
  echo "the .TH line does not name stavorix $version: $(head -n 1 "$page")"
  fail=1
fi
exit "$fail"
