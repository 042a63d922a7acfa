# Installs the Debian packages the build and the tests need, and only those that are missing.
# Sourced by scripts/run, scripts/test and scripts/bench.

stavorix_packages=(
  cmake ninja-build g++ pkg-config git
  libncurses-dev libgtest-dev libasound2-dev libcups2-dev
)
# What the tests drive besides the program itself.
stavorix_test_packages=(
  tmux cups clang libclang-rt-14-dev alsa-utils locales
)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing packages: ${missing[*]}" >&2
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      run=(sudo)
    else
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}) or install sudo, then try again." >&2
      return 1
    fi
  fi
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 || return 1
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 || {
    echo "apt-get could not install: ${missing[*]}" >&2
    return 1
  }
}
