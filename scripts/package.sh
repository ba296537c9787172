#!/usr/bin/env bash
# Installs what is missing, builds the program for release and packs it as a
# Debian package, which lintian then checks (its findings on standard error);
# prints the package's path. Install it with
#   sudo apt install ./tonehark_<version>_<arch>.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages packages.txt package-packages.txt >&2
build build-package "${RELEASE_OPTIONS[@]}" >&2
rm -f "$ROOT"/build-package/tonehark_*.deb
(cd "$ROOT/build-package" && cpack -G DEB) >&2
PACKAGE=$(ls "$ROOT"/build-package/tonehark_*.deb)
lintian "$PACKAGE" >&2 || echo "lintian found errors in the package" >&2
echo "$PACKAGE"
