#!/usr/bin/env bash
# Builds the project once with AddressSanitizer and UndefinedBehaviorSanitizer, the benchmarks
# included (built, not run), and runs every test; runs the core suites again in a validating,
# collector-stress build; then builds only the threaded tests with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones and work trees in other folders share cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
# For the sanitized tools the build itself runs (the game data builder and checker, the asset,
# sound and demo generators, the Ogg encoder). The test binaries carry these same options, and
# the SDL drivers they need, themselves (tests/support/test_main.cpp): a plain ctest gives the
# same result as this command.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Debug information is line tables and functions only (-g1): enough for every stack trace a
# sanitizer prints, and a fifth less compile time than full debug information.
debug_c="-g1"
optimised_c="-O2 -g1 -DNDEBUG"
# The threaded tests take seconds under ThreadSanitizer; -O1 compiles their libraries in an
# eighth less time than -O2.
tsan_c="-O1 -g1 -DNDEBUG"

# The benchmarks are built here (never run), so a change that breaks one fails the run; this
# build already compiles every library they link.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=address \
  -DENGINE_BENCH=ON -DCMAKE_CXX_FLAGS_DEBUG="$debug_c" -DCMAKE_C_FLAGS_DEBUG="$debug_c" >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

# The validating and collector-stress build: every container validator on, a collection at every
# safe point, over the suites those guard (without sanitizers, to stay quick).
stress=(runtime_tests vm_tests room_tests spatial_tests data_tests)
cmake -S . -B build/stress -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_VALIDATE=ON \
  -DENGINE_GC_STRESS=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised_c" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised_c" >/dev/null
cmake --build build/stress -j "$jobs" --target "${stress[@]}"
for t in "${stress[@]}"; do
  (cd build/stress/tests && "./$t" --gtest_brief=1)
done

# The game data builder also compiles with clang (fuzzing builds of its readers use it).
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DENGINE_TESTS=OFF >/dev/null
cmake --build build/clang -j "$jobs" --target tarnwick-build

# Only the threaded test binaries and what they link: nothing else runs under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=thread \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan_c" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsan_c" >/dev/null
cmake --build build/tsan -j "$jobs" --target engine_mt_tests
if ctest --test-dir build/tsan -N | grep -q "Total Tests: [1-9]"; then
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure
fi
