#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as shipped, once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages packages.txt package-packages.txt test-packages.txt

# Line tables (-g1) are all that the tests' stack traces need, and they take
# a quarter less time to build than full debugging information. Both are
# built with Ninja, which schedules the whole build at once.
build build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=ON -DTONEHARK_BUILD_BENCH=ON
ctest --test-dir "$ROOT/build-test" --output-on-failure -j "$(nproc)"

build build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTONEHARK_SANITIZE=ON -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=ON -DTONEHARK_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
# The sanitizer run includes a short run of the mutation fuzz of the decode
# mode (the test decode_fuzz).
ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$(nproc)"
