#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries the package on a fresh Debian 12 root, as root (scripts/package --test runs it there): dpkg
# leaves /usr/share/doc out, as minimal and container images do; apt-get installs the package with
# what it needs; the autopkgtest test (debian/tests/installed-program, beside this script) runs by
# hand as an ordinary user; the icon and the AppStream data are installed and valid; the README's
# "Teaching a class" is followed as written, with a teacher, two students and an outsider; and
# lintian, pedantic and with its informational tags, says nothing of the source package, the
# .changes or the package but what the overrides explain.
#   test-installed-package.sh PATH/stavorix_VERSION_ARCH.changes
# The .changes names the files beside it: the .dsc, the tarballs and the packages. README.md is
# beside this script.
set -euo pipefail
changes="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deb="${changes%.changes}.deb"
dsc="${changes%_*}.dsc"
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
test -f /usr/share/icons/hicolor/scalable/apps/stavorix.svg
test -f /usr/share/icons/hicolor/48x48/apps/stavorix.png
test -f /usr/share/metainfo/example.stavorix.stavorix.metainfo.xml
grep -qx 'Icon=stavorix' /usr/share/applications/stavorix.desktop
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

step "the AppStream data: appstreamcli validate --pedantic --no-net"
apt-get install -y -q --no-install-recommends appstream >/dev/null
status=0
appstreamcli validate --pedantic --no-net /usr/share/metainfo/example.stavorix.stavorix.metainfo.xml || status=$?
if [ "$status" -ne 0 ]; then
  echo "appstreamcli refused the AppStream data (status $status)"
  exit 1
fi

step "Teaching a class, as the README says"
# The users the section takes for given: the teacher, two students, and one outside the class.
for user in teacher anna ben olga; do useradd -m -s /bin/bash "$user"; done
# The section's commands, exactly as they stand in its first code block, run as root.
awk '/^## Teaching a class/ { section = 1; next }
     section && /^## / { exit }
     section && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$here/README.md" >/tmp/class-setup.sh
cat /tmp/class-setup.sh
[ -s /tmp/class-setup.sh ] || { echo "README.md has no commands under Teaching a class"; exit 1; }
bash -e /tmp/class-setup.sh
said="$(su -l anna -c 'echo $STAVORIX_DIR')"
echo "su -l anna -c 'echo \$STAVORIX_DIR': $said"
[ "$said" = /srv/stavorix ] || { echo "a student's login shell has no STAVORIX_DIR=/srv/stavorix"; exit 1; }
su -l ben -c 'id -Gn' | tr ' ' '\n' | grep -qx class || { echo "ben is not in the group class"; exit 1; }
[ "$(stat -c '%a %U %G' /srv/stavorix /srv/stavorix/answers)" = "$(printf '2775 teacher class\n3775 teacher class')" ] ||
  { stat -c '%a %U %G %n' /srv/stavorix /srv/stavorix/answers; echo "the class directories' modes"; exit 1; }
# What systemd's user manager gives a graphical session: its generator reads /etc/environment.d.
apt-get install -y -q --no-install-recommends systemd >/dev/null
generated="$(su -l anna -c /usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator)"
grep -qx 'STAVORIX_DIR=/srv/stavorix' <<<"$generated" ||
  { echo "the systemd user environment has no STAVORIX_DIR: $generated"; exit 1; }

# Each user plays in a tmux of their own, started from their login shell as a desktop would start it.
screen() { su -l "$1" -c 'tmux capture-pane -t class -p' 2>/dev/null || true; }
waitFor() {
  for _ in $(seq 400); do
    if screen "$1" | grep -qF "$2"; then return 0; fi
    sleep 0.05
  done
  echo "waited in vain as $1 for: $2"; screen "$1"; return 1
}
keys() { su -l "$1" -c "tmux send-keys -t class $2"; }
play() {
  rm -f "/tmp/class-$1.status"
  su -l "$1" -c "tmux new-session -d -s class -x 80 -y 25 'stavorix; echo \$? > /tmp/class-$1.status; sleep 600'"
  waitFor "$1" "Enter monitor type"
  keys "$1" m
}
leave() {
  keys "$1" q
  waitFor "$1" "Press ENTER to conclude program"
  keys "$1" Enter
  for _ in $(seq 400); do [ -s "/tmp/class-$1.status" ] && break; sleep 0.05; done
  su -l "$1" -c 'tmux kill-server' || true
  [ "$(cat "/tmp/class-$1.status")" = 0 ] || { echo "stavorix ended with status $(cat "/tmp/class-$1.status") for $1"; exit 1; }
}
refused="Only the owner of this class directory can clear its tables."
record="$(printf '%-25s%-10s%-10s' ANNA ' 42000' ' 1000')"

echo "-- an outsider before anyone of the class: the tables cannot be made"
play olga
waitFor olga "Error 2  has occurred in 3 ."
screen olga
keys olga x
waitFor olga "MAIN MENU"
leave olga
[ ! -e /srv/stavorix/HIGHTREB.DAT ] || { echo "the outsider made a table"; exit 1; }

echo "-- a student: the tables are made, the clear is refused"
play anna
waitFor anna "MAIN MENU"
stat -c '%a %U %G %n' /srv/stavorix/HIGH*.DAT
for table in HIGHTREB HIGHBASS HIGHALT; do
  [ "$(stat -c '%a %G' "/srv/stavorix/$table.DAT")" = "664 class" ] || { echo "$table.DAT is not 664 class"; exit 1; }
done
printf '%s' "$record" | dd of=/srv/stavorix/HIGHTREB.DAT conv=notrunc status=none
keys anna c
waitFor anna "T-Clear TREBLE"
keys anna t
waitFor anna "$refused"
screen anna
keys anna m
waitFor anna "MAIN MENU"
leave anna
[ "$(head -c 45 /srv/stavorix/HIGHTREB.DAT)" = "$record" ] || { echo "the student's clear changed the table"; exit 1; }

echo "-- the outsider again: plays, and is refused as well"
play olga
waitFor olga "MAIN MENU"
keys olga c
waitFor olga "T-Clear TREBLE"
keys olga t
waitFor olga "$refused"
keys olga m
waitFor olga "MAIN MENU"
leave olga
[ "$(head -c 45 /srv/stavorix/HIGHTREB.DAT)" = "$record" ] || { echo "the outsider's clear changed the table"; exit 1; }

echo "-- the teacher clears"
play teacher
waitFor teacher "MAIN MENU"
keys teacher c
waitFor teacher "T-Clear TREBLE"
keys teacher t
waitFor teacher "MAIN MENU"
leave teacher
[ -z "$(head -c 450 /srv/stavorix/HIGHTREB.DAT | tr -d ' ')" ] || { echo "the teacher's clear left the table"; exit 1; }
echo "the class set-up works as the README says"

step "lintian --pedantic --display-info on the source package, the .changes and the package"
apt-get install -y -q lintian >/dev/null
# As the user: lintian warns against running as root. First what it says, overrides and their reasons
# shown; then it must fail on no tag of any level and print none (an overridden tag is neither).
# Copies the user may write: lintian cannot clean up after a read-only source package.
mkdir -p /tmp/lint
install -m 644 "$(dirname "$changes")"/stavorix*_* /tmp/lint/
for file in "$dsc" "$changes" "$deb"; do
  file="/tmp/lint/$(basename "$file")"
  lint() { su - student -c "lintian --pedantic --display-info $* $file" 2>&1; }
  echo "-- lintian $(basename "$file")"
  lint --show-overrides || true
  status=0
  said="$(lint --fail-on error,warning,info,pedantic)" || status=$?
  if [ "$status" -ne 0 ] || [ -n "$said" ]; then
    echo "lintian found tags in $(basename "$file") that no override explains (status $status): ${said}"
    exit 1
  fi
done
echo "lintian: nothing but what the overrides explain"

step "the package works"
