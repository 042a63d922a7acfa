#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries the package on a fresh Debian 12 root, as root (scripts/package --test runs it there): dpkg
# leaves /usr/share/doc out, as minimal and container images do; apt-get installs the package with
# what it needs; the autopkgtest test (debian/tests/installed-program, beside this script) runs by
# hand as an ordinary user; and lintian, pedantic and with its informational tags, says nothing but
# what the package's overrides explain.
#   test-installed-package.sh PATH/stavorix_VERSION_ARCH.deb
set -euo pipefail
deb="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export DEBIAN_FRONTEND=noninteractive
step() { printf '\n== %s\n' "$*"; }

step "dpkg leaves /usr/share/doc out"
cat >/etc/dpkg/dpkg.cfg.d/no-doc <<'CFG'
path-exclude=/usr/share/doc/*
path-include=/usr/share/doc/*/copyright
CFG
cat /etc/dpkg/dpkg.cfg.d/no-doc

step "apt-get install $(basename "$deb")"
apt-get update -q >/dev/null
apt-get install -y -q "$deb"
dpkg-query -W -f='${Package} ${Version} ${Status}\n' stavorix libcups2

step "what is installed"
dpkg -L stavorix | while read -r path; do [ -f "$path" ] && echo "$path"; done
test -x /usr/games/stavorix
test -f /usr/share/man/man6/stavorix.6.gz
test -f /usr/share/games/stavorix/INSTRUCT.DOC
test -f /usr/share/applications/stavorix.desktop
test -f /usr/share/doc/stavorix/copyright
# The documentation was left out as asked; the program must not need it.
if ls /usr/share/doc/stavorix/README.md* /usr/share/doc/stavorix/changelog* >/dev/null 2>&1; then
  echo "dpkg installed documentation that the path-exclude leaves out"
  exit 1
fi
dpkg-deb -c "$deb" | grep -E 'usr/share/doc/stavorix/(changelog|README)' || {
  echo "the package lacks the upstream changelog or the README"
  exit 1
}
# The C++ runtime is the system's.
ldd /usr/games/stavorix | grep -q 'libstdc++.so.6'

step "the autopkgtest test, by hand, as an ordinary user"
# What debian/tests/control says the test depends on, besides the package itself (@).
needs="$(sed -n 's/^Depends: *//p' "$here/control" | tr ',' '\n' | tr -d ' ' | grep -v '^@$' | tr '\n' ' ')"
echo "the test's Depends: $needs"
# shellcheck disable=SC2086
apt-get install -y -q $needs >/dev/null
id student >/dev/null 2>&1 || useradd -m student
install -m 755 "$here/installed-program" /tmp/installed-program
su - student -c 'AUTOPKGTEST_TMP="$(mktemp -d)" /tmp/installed-program'

step "lintian --pedantic --display-info"
apt-get install -y -q lintian >/dev/null
# As the user: lintian warns against running as root. First what it says, overrides and their reasons
# shown; then it must fail on no tag of any level and print none (an overridden tag is neither).
install -m 644 "$deb" /tmp/
lint() { su - student -c "lintian --pedantic --display-info $* /tmp/$(basename "$deb")" 2>&1; }
lint --show-overrides || true
status=0
said="$(lint --fail-on error,warning,info,pedantic)" || status=$?
if [ "$status" -ne 0 ] || [ -n "$said" ]; then
  echo "lintian found tags that no override explains (status $status): ${said}"
  exit 1
fi
echo "lintian: nothing but what the overrides explain"

step "the package works"
