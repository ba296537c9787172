#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the given
# arguments: none for the window, or for instance --decode FILE... to decode
# recordings. What installing and building print goes to standard error, so
# that the program's own output can be piped.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
{
    install_packages packages.txt
    build build -DCMAKE_BUILD_TYPE=Release -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=OFF -DTONEHARK_BUILD_BENCH=OFF
} >&2
exec "$ROOT/build/ui/tonehark" "$@"
