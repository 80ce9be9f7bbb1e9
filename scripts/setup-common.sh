# Shared by scripts/test and scripts/run: packages and configuration.

KELVO_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsqlite3-dev
  clang libclang-rt-14-dev lld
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

# Tests at once: KELVO_JOBS, or one more than the cores. A test spends a
# fifth of its time waiting for the disk (its durable writes): on two cores
# a third test keeps them busy meanwhile.
kelvo_test_jobs() {
  if [ -n "${KELVO_JOBS:-}" ]; then
    echo "$KELVO_JOBS"
  else
    echo $(( $(nproc 2>/dev/null || echo 2) + 1 ))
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

# A test reads its own program, the tools and shared objects built beside
# it, the files of the checkout that are not compiled (formats, goldens,
# seeds, documents, the build's own lists), the installed packages and the
# sanitizers' options. A unit of code reaches a test only through the
# programs built from it: once every test passed, one changed file runs
# again only the tests of the programs it rebuilt.

# kelvo_tested_common DIR PROGRAMS: a digest of what every test in build
# directory DIR reads besides its own program: the names of every file of
# the checkout, the contents of those not compiled, the programs and shared
# objects built in DIR that are not test programs (the file PROGRAMS lists
# those, a path a line; the program kelvo and the benchmarks, which no test
# runs, are left out), the installed packages and the sanitizers' options.
# Fails outside a git checkout, where changes cannot be told.
kelvo_tested_common() {
  local dir programs="$2"
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 1
  # Absolute, as CTest names the test programs.
  dir="$(cd "$1" && pwd -P)" || return 1
  local files
  files="$(git ls-files -d; echo '//'; git ls-files -co --exclude-standard)"
  files="$(awk '$0 == "//" { listed = 1; next } !listed { gone[$0] = 1; next } !($0 in gone)' <<<"$files" | LC_ALL=C sort -u)"
  {
    printf '%s\n' "$files"
    grep -vE '\.(cpp|h|c)$' <<<"$files" | git hash-object --stdin-paths
    find "$dir" -type d \( -name CMakeFiles -o -name Testing -o -name installed-companies \
        -o -path "$dir/app" -o -path "$dir/bench" \) -prune \
      -o -type f \( -perm -u+x -o -name '*.so' \) -printf '%p %s %i %T@\n' |
      awk 'FILENAME == ARGV[1] { test[$0] = 1; next } !($1 in test)' "$programs" - | LC_ALL=C sort
    stat -c '%n %s %Y' /var/lib/dpkg/status 2>/dev/null || true
    printf '%s|%s|%s\n' "${ASAN_OPTIONS:-}" "${UBSAN_OPTIONS:-}" "${QT_QPA_PLATFORM:-}"
  } | sha1sum | cut -d' ' -f1
}

# kelvo_tests_to_run DIR PASSED: lists the CTest tests of DIR as
# "<number>\t<key>\t<command>", the key being what the test reads (the
# common digest and its own program's size, inode and time), and writes to
# DIR/kelvo-tests-to-run the numbers of those whose key and command are not
# among the lines "<key>\t<command>" of the file PASSED, in the form of
# ctest -I. Prints nothing and fails outside a git checkout.
kelvo_tests_to_run() {
  local dir="$1" passed="$2"
  local listed="$dir/kelvo-tests-listed"
  # "<number>\t<program>\t<command>", the program being the command's first
  # word (quoted when it holds a space).
  ctest --test-dir "$dir" -N -V |
    sed -n 's/^\([0-9][0-9]*\): Test command: \(.*\)$/\1\t\2/p' |
    awk -F'\t' '{ c = $2; if (c ~ /^"/) { sub(/^"/, "", c); sub(/".*$/, "", c) } else sub(/ .*$/, "", c)
                  print $1 "\t" c "\t" $2 }' > "$listed"
  cut -f2 "$listed" | LC_ALL=C sort -u > "$listed.programs"
  local common
  common="$(kelvo_tested_common "$dir" "$listed.programs")" || return 1
  xargs -r -d '\n' stat -c '%n %s %i %.9Y' < "$listed.programs" 2>/dev/null > "$listed.stats" || true
  awk -F'\t' -v common="$common" -v run="$dir/kelvo-tests-to-run" '
    FILENAME == ARGV[1] { n = index($0, " "); stats[substr($0, 1, n - 1)] = substr($0, n + 1); next }
    FILENAME == ARGV[2] { passed[$0] = 1; next }
    {
      key = common ":" stats[$2]
      print $1 "\t" key "\t" $3
      if (!((key "\t" $3) in passed)) numbers = numbers "," $1
    }
    END { printf "0,0,0%s\n", numbers > run }' "$listed.stats" "$passed" "$listed"
}
