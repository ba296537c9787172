#!/usr/bin/env bash
# Installs what is missing, builds the program for release and packs it as a
# Debian package; prints the package's path. Install it with
#   sudo apt install ./tonehark_<version>_<arch>.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages packages.txt package-packages.txt >&2
build build-package -DCMAKE_BUILD_TYPE=Release -DTONEHARK_BUILD_UI=ON -DTONEHARK_BUILD_TESTS=OFF -DTONEHARK_BUILD_BENCH=OFF >&2
(cd "$ROOT/build-package" && cpack -G DEB) >&2
ls "$ROOT"/build-package/tonehark_*.deb
