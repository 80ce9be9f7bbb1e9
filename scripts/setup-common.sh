# Shared by scripts/test and scripts/run: packages and configuration.

KELVO_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsqlite3-dev
  clang libclang-rt-14-dev
  qt6-base-dev qt6-charts-dev
  breeze-icon-theme libqt6svg6
  fonts-liberation2 fonts-dejavu-core poppler-utils
  libqrencode-dev libzint-dev libcurl4-openssl-dev libzip-dev libfreexl-dev
  libsodium-dev libxcb1-dev
)

# A KELVO_JOBS that is not a count stops the script before it builds anything
# (read inside $(kelvo_jobs) it would only reach cmake's usage text).
if [ -n "${KELVO_JOBS:-}" ] && ! [[ "$KELVO_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "KELVO_JOBS debe ser un número entero mayor que cero (es \"$KELVO_JOBS\")." >&2
  exit 2
fi

# Parallel compiles and tests: KELVO_JOBS, or every core this process may use.
kelvo_jobs() {
  if [ -n "${KELVO_JOBS:-}" ]; then
    echo "$KELVO_JOBS"
  else
    nproc 2>/dev/null || echo 2
  fi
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

# kelvo_tested_state DIR: a digest of everything a test run in build
# directory DIR depends on: the sources (committed, staged, changed and new
# files), the programs and shared objects built there, the installed
# packages and the sanitizers' options. Fails outside a git checkout, where
# changes cannot be told.
kelvo_tested_state() {
  local dir="$1"
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 1
  {
    git rev-parse HEAD 2>/dev/null || true
    git ls-files -s
    git diff --binary
    git ls-files -o --exclude-standard -z | xargs -0 -r sha1sum
    find "$dir" -type d \( -name CMakeFiles -o -name Testing -o -name installed-companies \) -prune \
      -o -type f \( -perm -u+x -o -name '*.so' \) -printf '%p %s %i %T@\n' | sort
    stat -c '%n %s %Y' /var/lib/dpkg/status 2>/dev/null || true
    printf '%s|%s|%s\n' "${ASAN_OPTIONS:-}" "${UBSAN_OPTIONS:-}" "${QT_QPA_PLATFORM:-}"
  } | sha1sum | cut -d' ' -f1
}
