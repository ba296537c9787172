#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the given
# arguments: none for the window, or for instance --decode FILE... to decode
# recordings. What installing and building print goes to standard error, so
# that the program's own output can be piped. A second start with nothing
# changed neither configures nor compiles anything.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_program
exec "$ROOT/build/program/tonehark" "$@"
