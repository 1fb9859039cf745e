# Sourced by play.sh and test.sh: installs the Debian packages the build needs, only when missing.
qx_need() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
# mold links the many sanitizer-built programs several times faster than the default linker.
QX_BUILD_PACKAGES=(cmake ninja-build g++ mold pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev)
