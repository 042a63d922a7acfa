#!/usr/bin/env bash
# The manual page: mandoc has no warning about it, the FILES line reads as a list of names, the options
# are described, and the page carries the version the build has.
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
for text in 'HIGHTREB.DAT, HIGHBASS.DAT, HIGHALT.DAT' '-d dir, --directory dir' '--help' '--version'; do
  if ! grep -qF -- "$text" <<<"$rendered"; then
    echo "the rendered page lacks: $text"
    fail=1
  fi
done
if ! head -n 1 "$page" | grep -qF "\"stavorix $version\""; then
  echo "the .TH line does not name stavorix $version: $(head -n 1 "$page")"
  fail=1
fi
exit "$fail"
