#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the example export or the tests.
#   scripts/bootstrap.sh run    build the program and export the bundled example design
#   scripts/bootstrap.sh test   build with AddressSanitizer/UBSan and run every test, and the
#                               out-of-memory tests in the release build
#   scripts/bootstrap.sh build  build the program only
#   scripts/bootstrap.sh install  build and install the program into Inkscape's user extension folder
#                               (~/.config/inkscape/extensions/korvanell, or KORVANELL_PREFIX)
#   scripts/bootstrap.sh tsan   build the tests of the threaded code with ThreadSanitizer and run them
#   scripts/bootstrap.sh bench  build and run the benchmarks
#   scripts/bootstrap.sh deps   install what is missing and stop
#   scripts/bootstrap.sh fuzz-deps   the same, with the Clang and libFuzzer that scripts/fuzz.sh needs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-build}

packages=(
  g++ cmake ninja-build pkg-config ccache gettext python3 clang-format lld
  libxml2-dev libxml2-utils libgeos-dev nlohmann-json3-dev libtomlplusplus-dev libsqlite3-dev libssl-dev
  libmimalloc-dev
  zlib1g-dev liblzma-dev libcpp-httplib-dev libicu-dev libpng-dev
  libgraphicsmagick++1-dev
  libwxgtk3.2-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core libxtst-dev
  inkscape dbus-daemon libglib2.0-bin
  unzip
  libkainjow-mustache-dev chromium nodejs
  xdg-utils
)
# Some builds of nodejs bring npm along and conflict with Debian's own package of it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [ "$mode" = fuzz-deps ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The print page's browser test drives the system's Chromium through playwright-core, at the
# version that tests/print/package.json pins; nothing downloads a browser.
node_modules() {
  local dir=tests/print
  local wanted
  wanted=$(node -p "require('./$dir/package.json').dependencies['playwright-core']")
  if [ "$(node -p "try { require('./$dir/node_modules/playwright-core/package.json').version } catch (e) { '' }")" != "$wanted" ]; then
    echo "Installing playwright-core $wanted into $dir" >&2
    (cd "$dir" && npm install --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
  fi
}

jobs=${KORVANELL_JOBS:-$(nproc)}
configure() { # dir, cmake args...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

case "$mode" in
  deps|fuzz-deps)
    node_modules
    ;;
  build|run)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DKORVANELL_TESTS=OFF
    cmake --build build/release -j "$jobs" --target korvanell
    if [ "$mode" = run ]; then
      exec bash scripts/run_example.sh build/release/bin/korvanell
    fi
    ;;
  install)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DKORVANELL_TESTS=OFF
    cmake --build build/release -j "$jobs"
    prefix=${KORVANELL_PREFIX:-${INKSCAPE_PROFILE_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/inkscape}/extensions/korvanell}
    cmake --install build/release --prefix "$prefix"
    echo "Installed into $prefix; restart Inkscape to see Extensions > Korvanell" >&2
    ;;
  test)
    node_modules
    # What the program does when memory runs out cannot be tested in the sanitized build (its
    # allocator ends the process there): the release program is tested for it under caps on its
    # address space, beside the program's allocator.
    configure build/release -DCMAKE_BUILD_TYPE=Release -DKORVANELL_TESTS=OFF -DKORVANELL_MEMORY_TESTS=ON
    grep -q '^KORVANELL_MEMORY_TESTS:BOOL=ON' build/release/CMakeCache.txt ||
      cmake -S "$root" -B build/release -DKORVANELL_MEMORY_TESTS=ON >/dev/null
    cmake --build build/release -j "$jobs" --target memory_tests
    (cd build/release && ctest --output-on-failure -j "$jobs" --timeout 600)
    # Unoptimised: the sanitizers find the same faults, and optimising costs the test build more
    # compile time than its tests save in run time.
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DKORVANELL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1"
    cmake --build build/test -j "$jobs"
    cd build/test
    exec ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
  tsan)
    # A build of its own: ThreadSanitizer cannot share one with AddressSanitizer. Lightly
    # optimised, since unoptimised code runs many times slower under it.
    configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DKORVANELL_TSAN=ON -DKORVANELL_TESTS=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
    cmake --build build/tsan -j "$jobs" --target test_threads
    cd build/tsan
    exec ctest --output-on-failure --timeout 1800
    ;;
  bench)
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DKORVANELL_TESTS=OFF -DKORVANELL_BENCH=ON
    cmake --build build/bench -j "$jobs"
    for b in build/bench/bench/bench_*; do "$b"; done
    ;;
  *)
    echo "usage: $0 run|test|tsan|build|install|bench|deps" >&2
    exit 2
    ;;
esac
