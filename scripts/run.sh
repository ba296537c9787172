#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages packages.txt
build build -DCMAKE_BUILD_TYPE=Release -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=OFF -DTONEHARK_BUILD_BENCH=OFF
exec "$ROOT/build/ui/tonehark"
