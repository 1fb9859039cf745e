# Sourced by play.sh and test.sh: installs the Debian packages the build needs, only when missing.
qx_need() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # The package manager's own lines go to a log, shown only when the install fails.
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/qx-apt.XXXXXX")
  echo "Installing: ${missing[*]} (apt's output: $log)"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq >>"$log" 2>&1 || true
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "could not install: ${missing[*]} (the whole output: $log)" >&2
    return 1
  fi
  rm -f "$log"
}
# What ./play.sh needs (no tests or benchmarks), and what the test and benchmark builds add to it
# (mold links the many sanitizer-built programs several times faster than the default linker; the
# windowed runs start their own X servers, talk to them through Xlib, and the launcher's message
# box needs the server's core fonts).
QX_PLAY_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev)
QX_BUILD_PACKAGES=("${QX_PLAY_PACKAGES[@]}" mold libgtest-dev libgmock-dev libbenchmark-dev
                   xvfb libx11-dev xfonts-base)
