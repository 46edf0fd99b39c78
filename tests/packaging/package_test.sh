#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then checks both trees, the package's dependencies and the installed
# program. Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }

for tool in cpack desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps file groff zcat; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

desktop_id=io.github.corvanta.valmo
# Every file of the installation, relative to the prefix.
expected="bin/valmo
share/applications/$desktop_id.desktop
share/icons/hicolor/128x128/apps/valmo.png
share/icons/hicolor/256x256/apps/valmo.png
share/icons/hicolor/48x48/apps/valmo.png
share/icons/hicolor/scalable/apps/valmo.svg
share/man/man1/valmo.1.gz
share/metainfo/$desktop_id.metainfo.xml"

# check_tree ROOT: the files of an installation into ROOT/usr and what they hold.
check_tree() {
  local root="$1" prefix="$1/usr" files
  files="$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)"
  [ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "files under $prefix differ from the expected list:$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") | sed 's/^/  /')"

  [ -x "$prefix/bin/valmo" ] || fail "bin/valmo is not executable"
  file -b "$prefix/bin/valmo" | grep -q '^ELF' || fail "bin/valmo is not an ELF executable"

  for size in 48 128 256; do
    local png="$prefix/share/icons/hicolor/${size}x${size}/apps/valmo.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," ||
      fail "the ${size} px icon is not a $size x $size PNG: $(file -b "$png")"
  done
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/valmo.svg" || fail "the scalable icon is no SVG"

  local desktop="$prefix/share/applications/$desktop_id.desktop"
  local out
  out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  grep -qx 'Exec=valmo' "$desktop" || fail "the desktop entry does not start valmo"
  grep -qx 'Icon=valmo' "$desktop" || fail "the desktop entry's icon is not the installed one"

  local metainfo="$prefix/share/metainfo/$desktop_id.metainfo.xml"
  out="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" || fail "appstreamcli validate: $out"
  grep -q "<launchable type=\"desktop-id\">$desktop_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
  out="$(appstreamcli validate-tree --no-net --pedantic "$root" 2>&1)" || fail "appstreamcli validate-tree: $out"

  local man="$prefix/share/man/man1/valmo.1.gz"
  out="$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$out" ] || fail "groff warns about the manual page: $out"
  local text
  text="$(zcat "$man" | groff -man -Tutf8 -P-cbou 2>/dev/null)"
  for part in SYNOPSIS OPTIONS FILES ENVIRONMENT EXAMPLES "valmo --demo" "valmo --process" \
              "--config FILE" "--frames N" "--peaks" ".config/corvanta/valmo" "Default.valmo" \
              "VALMO_STATUS_LOG" "valmo $version"; do
    grep -qF -- "$part" <<<"$text" || fail "the manual page lacks \"$part\""
  done

  # The installed program answers without a display.
  local program="$prefix/bin/valmo" status
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)" ||
    fail "valmo --version failed: $out"
  [ "$out" = "valmo $version" ] || fail "valmo --version printed \"$out\""
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1)" ||
    fail "valmo --help failed: $out"
  grep -qF -- "--process IMAGE" <<<"$out" || fail "valmo --help does not document --process"
  status=0
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --no-such-option 2>&1 >/dev/null)" || status=$?
  [ "$status" = 2 ] || fail "an unknown option ended with status $status, not 2"
  grep -qF "no-such-option" <<<"$out" || fail "the unknown option's error does not name it: $out"
}

step "cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }
check_tree "$work/prefix"

step "cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }
debs=("$work"/deb/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made ${#debs[@]} packages"; exit 1; }
deb="${debs[0]}"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "valmo_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = valmo ] || fail "the package is not named valmo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package's architecture is not $arch"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Declared: libv4l2 is loaded at run time, the X11 plugin by Qt. Computed:
# the libraries the executable links, with their versions.
for dep in 'libv4l-0' 'qt6-qpa-plugins' 'libqt6widgets6 (>= ' 'libqt6gui6 (>= ' 'libqt6core6 (>= ' \
           'libc6 (>= ' 'libstdc++6 (>= '; do
  grep -qF -- "$dep" <<<"$depends" || fail "Depends lacks \"$dep\""
done
grep -qE '(^|, )libv4l-0(,|$)' <<<"$depends" || fail "libv4l-0 is not a dependency of its own"
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-dejavu-core" ] || fail "the package does not recommend the fonts"
description="$(dpkg-deb -f "$deb" Description)"
[ "$(sed -n 1p <<<"$description")" = "live spectrometer from a webcam and a diffraction grating" ] ||
  fail "the package's summary is \"$(sed -n 1p <<<"$description")\""
sed -n 2p <<<"$description" | grep -q '^ VALMO turns' || fail "the package's long description does not follow its summary"

# The package's file list: the installation under /usr, owned by root, the
# program executable and nothing else.
listing="$(dpkg-deb -c "$deb")"
files="$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed 's|^\./usr/||' | LC_ALL=C sort)"
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "the package's files differ from the expected list:$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") | sed 's/^/  /')"
awk '$1 !~ /^d/ && $2 != "root/root" {print}' <<<"$listing" | grep -q . && fail "files in the package not owned by root"
awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | while read -r mode path; do
  want=-rw-r--r--
  [ "$path" = ./usr/bin/valmo ] && want=-rwxr-xr-x
  [ "$mode" = "$want" ] || echo "FAIL: $path has mode $mode, not $want"
done | grep . && failures=$((failures + 1))

step "dpkg -x into a temporary root"
dpkg -x "$deb" "$work/root"
[ "$(ls -A "$work/root")" = usr ] || fail "the package installs outside /usr: $(ls -A "$work/root")"
check_tree "$work/root"
file -b "$work/root/usr/bin/valmo" | grep -q 'stripped' && ! file -b "$work/root/usr/bin/valmo" | grep -q 'not stripped' ||
  fail "the packaged program is not stripped"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
