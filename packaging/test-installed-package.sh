#!/usr/bin/env bash
# Tries the package on a fresh Debian 12 root, as root (scripts/package --test runs it there):
# apt-get installs it with what it needs, the program answers --version, a user reaches the main
# menu from the home directory in tmux and ends the program with Q and Enter, and lintian finds no
# error.
#   test-installed-package.sh PATH/stavorix_VERSION_ARCH.deb
set -euo pipefail
deb="$1"
export DEBIAN_FRONTEND=noninteractive
step() { printf '\n== %s\n' "$*"; }
version="$(dpkg-deb --field "$deb" Version)"

step "apt-get install $(basename "$deb")"
apt-get update -q >/dev/null
apt-get install -y -q "$deb"
dpkg-query -W -f='${Package} ${Version} ${Status}\n' stavorix libcups2

step "what is installed"
dpkg -L stavorix | while read -r path; do [ -f "$path" ] && echo "$path"; done
test -x /usr/games/stavorix
test -f /usr/share/man/man6/stavorix.6.gz
test -f /usr/share/doc/stavorix/INSTRUCT.DOC
test -f /usr/share/doc/stavorix/copyright
ls /usr/share/doc/stavorix/README.md* >/dev/null
# The C++ runtime is the system's.
ldd /usr/games/stavorix | grep -q 'libstdc++.so.6'

step "stavorix --version"
said="$(/usr/games/stavorix --version)"
echo "$said"
test "$said" = "stavorix $version"
/usr/games/stavorix --help | grep -qF /usr/share/doc/stavorix/INSTRUCT.DOC

step "a user's first run, from the home directory, in tmux"
apt-get install -y -q tmux >/dev/null
id student >/dev/null 2>&1 || useradd -m student
cat > /tmp/first-run.sh <<'RUN'
set -euo pipefail
cd
# As a user's login shell has it: /usr/games is on the PATH.
tmux new-session -d -s run -x 80 -y 25 'stavorix; echo $? > ~/stavorix.status'
screen() { tmux capture-pane -t run -p 2>/dev/null || true; }
waitFor() {
  for _ in $(seq 200); do
    if screen | grep -qF "$1"; then return 0; fi
    sleep 0.05
  done
  echo "waited in vain for: $1"; screen; return 1
}
waitFor "Enter monitor type"
tmux send-keys -t run m
waitFor "MAIN MENU"
screen
tmux send-keys -t run q
waitFor "Press ENTER to conclude program"
tmux send-keys -t run Enter
for _ in $(seq 200); do [ -s ~/stavorix.status ] && break; sleep 0.05; done
echo "exit status: $(cat ~/stavorix.status)"
test "$(cat ~/stavorix.status)" = 0
ls ~/HIGHTREB.DAT ~/HIGHBASS.DAT ~/HIGHALT.DAT
RUN
su - student -c 'bash /tmp/first-run.sh'

step "lintian"
apt-get install -y -q lintian >/dev/null
lintian --display-info --fail-on error "$deb"
echo "lintian: no errors"

step "the package works"
