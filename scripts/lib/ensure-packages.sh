# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the tests need, and only those that are missing.
# Sourced by scripts/run, scripts/test, scripts/bench and scripts/package.

stavorix_packages=(
  cmake ninja-build g++ pkg-config git
  libncurses-dev libgtest-dev libasound2-dev libcups2-dev
)
# What the tests drive besides the program itself.
stavorix_test_packages=(
  tmux cups clang libclang-rt-14-dev alsa-utils locales mandoc
  xvfb xterm xdotool acl
)
# What building the Debian package needs besides the build itself (dpkg-buildpackage asks for
# build-essential), and what its test on a fresh root needs (the fresh-machine tool makes that root).
stavorix_package_packages=(
  build-essential debhelper dpkg-dev
)
stavorix_package_test_packages=(
  debootstrap zstd
)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      printf '%s\n' "These Debian packages are missing: ${missing[*]}." \
        "Install them as root, then try again:" \
        "  apt-get update && apt-get install -y ${missing[*]}" >&2
      return 1
    fi
    run=(sudo)
  fi
  echo "Installing missing packages: ${missing[*]}" >&2
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 || return 1
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 || {
    echo "apt-get could not install: ${missing[*]}" >&2
    return 1
  }
}
