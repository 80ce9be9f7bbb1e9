# Shared by scripts/test and scripts/run: packages and configuration.

KELVO_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsqlite3-dev
  clang libclang-rt-14-dev
  qt6-base-dev
  fonts-liberation2 fonts-dejavu-core poppler-utils
  libqrencode-dev libzint-dev libcurl4-openssl-dev
)

kelvo_jobs() {
  nproc 2>/dev/null || echo 2
}

kelvo_install_packages() {
  local missing=()
  local package
  for package in "${KELVO_PACKAGES[@]}"; do
    if ! dpkg -s "$package" >/dev/null 2>&1; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# kelvo_configure DIR [cmake options...]
kelvo_configure() {
  local dir="$1"
  shift
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
