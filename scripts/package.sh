#!/usr/bin/env bash
# Builds the Debian package, build-package/quorvath_VERSION_ARCH.deb, with
# CPack from an optimized build with Debian's hardening flags, and checks it:
# lintian (no errors), appstreamcli on its metainfo, desktop-file-validate on
# its .desktop file. Works on a fresh Debian 12 machine, as the test command
# does: it installs what it needs with apt first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian appstream desktop-file-utils

BUILD=build-package
# The same bytes from the same sources: time stamps (the man pages' date)
# come from the last commit.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"

rm -rf "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVATH_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
cmake --build "$BUILD" -j "$(nproc)"
(cd "$BUILD" && cpack -G DEB)

VERSION="$(sed -n 's/^project(Quorvath VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
DEB="$BUILD/quorvath_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || { echo "package.sh: $DEB was not made" >&2; exit 1; }

echo "== lintian"
lintian --fail-on error --info "$DEB"
CONTENTS="$(mktemp -d)"
trap 'rm -rf "$CONTENTS"' EXIT
dpkg-deb -x "$DEB" "$CONTENTS"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$CONTENTS"/usr/share/metainfo/*.metainfo.xml
echo "== desktop-file-validate"
desktop-file-validate "$CONTENTS"/usr/share/applications/quorvath.desktop
echo "$DEB"
