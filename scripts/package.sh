#!/usr/bin/env bash
# Builds the Debian package into dist/ (konnarit_<version>_<arch>.deb) from a build folder of its
# own (default: build-package), with Debian's hardening flags.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-package}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

for tool in cmake ninja dpkg-buildflags dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing; ./test installs it" >&2; exit 1; }
done

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKONNARIT_SANITIZE=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    >/dev/null
# What the package holds; the tests are not built.
cmake --build "$build" --parallel "$(nproc)" --target konnarit konnarit_icons konnarit_man_page konnarit_changelog

(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
mkdir -p "$root/dist"
shopt -s nullglob
debs=("$build"/package/konnarit_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "package.sh: expected one package in $build/package, found ${#debs[@]}" >&2; exit 1; }
cp -f "${debs[0]}" "$root/dist/"
echo "$root/dist/$(basename "${debs[0]}")"
