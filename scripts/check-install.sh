#!/usr/bin/env bash
# Checks a build as a user installing it and a packager would:
#   - `cmake --install` into a scratch root (DESTDIR): the files in their
#     places, no link into the source or build tree, the desktop entries
#     (desktop-file-validate), the AppStream metainfo (appstreamcli, when
#     present) and the man pages (man --warnings, the project version);
#   - with --package: `cpack -G DEB`, the package's fields, files and
#     dependencies (apt-get --simulate), its hardening, lintian's verdict
#     (printed whole; any error or warning fails but the two the project's
#     owner decides, see README), unpacked into a folder of its own;
#   - the installed programs started under Xvfb from each of those prefixes
#     (apps/tests/e2e_installed.sh) with the build tree out of reach: moved
#     away with --move-build, and hidden in a private mount namespace, with
#     the source tree, wherever unshare allows it.
#
#   bash scripts/check-install.sh [--package] [--move-build] [build folder]
set -u
package=0
move_build=0
build=""
for argument in "$@"; do
  case $argument in
    --package) package=1 ;;
    --move-build) move_build=1 ;;
    *) build=$argument ;;
  esac
done
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${build:-$repo/build}" && pwd) || { echo "no build folder"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-install.XXXXXX")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

version=$(cache_value CMAKE_PROJECT_VERSION)
configured_prefix=$(cache_value CMAKE_INSTALL_PREFIX)
echo "checking the install of $build (version $version) in $work"

# ---- cmake --install into a scratch root ----
root=$work/root
if DESTDIR=$root cmake --install "$build" > "$work/install.log" 2>&1; then
  pass "cmake --install with DESTDIR"
else
  fail "cmake --install: $(tail -5 "$work/install.log")"
fi
installed=$root$configured_prefix

# check_tree <prefix> <what>: the files a user and the desktop need.
check_tree() {
  local prefix=$1 what=$2 file
  for file in bin/LumivexPDF bin/LumivexVideoConverter libexec/lumivex/lumivex-mediainfo; do
    [ -x "$prefix/$file" ] && pass "$what: $file" || fail "$what: $file missing"
  done
  for file in share/lumivex/resource.db share/lumivex/mpl11.pdf share/lumivex/photo_cancel.png \
      share/lumivex/1/msw/saveoption.xrc share/lumivex/shader/opengl/video.frag \
      share/lumivex/shader/opencl_uchar/color.cl share/lumivex/vector/folder.svg \
      share/lumivex/theme/Lumivex.viewer.light.theme share/doc/lumivex/changelog.gz \
      share/applications/org.lumivex.LumivexPDF.desktop \
      share/applications/org.lumivex.LumivexVideoConverter.desktop \
      share/metainfo/org.lumivex.LumivexPDF.metainfo.xml \
      share/metainfo/org.lumivex.LumivexVideoConverter.metainfo.xml \
      share/icons/hicolor/scalable/apps/org.lumivex.LumivexPDF.svg \
      share/icons/hicolor/scalable/apps/org.lumivex.LumivexVideoConverter.svg \
      share/man/man1/LumivexPDF.1.gz share/man/man1/LumivexVideoConverter.1.gz; do
    [ -e "$prefix/$file" ] || fail "$what: $file missing"
  done
  # Tesseract's data is read from Tesseract's own folder, not copied or linked.
  [ -e "$prefix/share/lumivex/tessdata" ] && fail "$what: a tessdata folder among the programs' data"
  [ -e "$prefix/share/lumivex/desktop" ] || [ -e "$prefix/share/lumivex/man" ] \
    && fail "$what: desktop/ or man/ among the programs' data" || pass "$what: the data folder holds the programs' data only"
  # Links stay within the prefix or point at the system's own files.
  local link target bad=0
  while IFS= read -r link; do
    target=$(readlink "$link")
    case $target in
      "$repo"*|"$build"*) fail "$what: $link points into the tree ($target)"; bad=1 ;;
    esac
    [ -e "$link" ] || { fail "$what: $link is dangling ($target)"; bad=1; }
  done < <(find "$prefix" -type l)
  [ $bad -eq 0 ] && pass "$what: no link into the source or build tree, none dangling"
}
check_tree "$installed" "installed"

# ---- desktop entries, metainfo, man pages ----
for entry in "$installed"/share/applications/*.desktop; do
  if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then
    pass "desktop-file-validate $(basename "$entry")"
  else
    fail "desktop-file-validate $(basename "$entry"): $out"
  fi
  grep -q '^Exec=[^ ]* %f$' "$entry" && pass "$(basename "$entry") takes the file (%f)" || fail "$(basename "$entry"): $(grep ^Exec= "$entry")"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$installed/share/icons/hicolor/scalable/apps/$icon.svg" ] && pass "its icon $icon is installed" || fail "no icon $icon"
done
grep -q '^MimeType=.*application/pdf;' "$installed/share/applications/org.lumivex.LumivexPDF.desktop" \
  && grep -q '^MimeType=.*image/jpeg;' "$installed/share/applications/org.lumivex.LumivexPDF.desktop" \
  && pass "LumivexPDF is offered for PDFs and pictures" || fail "LumivexPDF's MimeType"
grep -q '^MimeType=.*video/mp4;' "$installed/share/applications/org.lumivex.LumivexVideoConverter.desktop" \
  && pass "the converter is offered for videos" || fail "the converter's MimeType"
if command -v appstreamcli > /dev/null; then
  for metainfo in "$installed"/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" > "$work/appstream.log" 2>&1 \
      && pass "appstreamcli validate $(basename "$metainfo")" || fail "appstreamcli: $(cat "$work/appstream.log")"
  done
  # The tree as a software centre reads it: metainfo, desktop entry, icon.
  out=$(appstreamcli validate-tree --no-net "$installed" 2>&1)
  if [ $? -eq 0 ] && ! grep -q '^ *[EW]: ' <<< "$out"; then pass "appstreamcli validate-tree"; else fail "validate-tree: $out"; fi
else
  echo "appstreamcli is not installed: the metainfo is not validated"
fi
for page in "$installed"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/$name.txt")
  [ -z "$warnings" ] && pass "man $name renders without warnings" || fail "man $name: $warnings"
  for part in NAME SYNOPSIS ARGUMENTS ENVIRONMENT FILES "Lumivex $version"; do
    grep -q "$part" "$work/$name.txt" || fail "man $name has no '$part'"
  done
done
MANPATH=$installed/share/man man -w LumivexPDF > /dev/null 2>&1 && pass "man finds LumivexPDF in the prefix" || fail "man -w LumivexPDF"

# ---- fixtures, made while the build tree is still there ----
fixtures=$work/fixtures
mkdir -p "$fixtures"
"$build/apps/pdf/tests/lv_pdf_fixture" pdf "$fixtures/red-green.pdf" ff0000 00ff00 || fail "no PDF fixture"
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -pix_fmt yuv420p "$fixtures/clip.mp4" \
  || fail "no clip fixture"
cp "$repo/apps/tests/e2e_installed.sh" "$repo/apps/pdf/tests/e2e_lib.sh" \
  "$build/tests/guiharness/liblvDialogScriptPreload.so" "$work/"

# ---- the Debian package ----
prefixes=("$installed")
if [ $package -eq 1 ]; then
  arch=$(dpkg --print-architecture)
  deb=$work/package/lumivex_${version}_$arch.deb
  if (cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) && [ -f "$deb" ]; then
    pass "cpack -G DEB made $(basename "$deb") ($(du -h "$deb" | cut -f1))"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = lumivex ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ] \
      && pass "package lumivex $version $arch" || fail "fields: $(field Package) $(field Version) $(field Architecture)"
    depends=$(field Depends)
    for needed in "libc6 " "libwxgtk3.2-1 " "libavcodec59 " "libtesseract5 " tesseract-ocr-eng libmediainfo0v5; do
      grep -q -- "$needed" <<< "$depends, " || fail "Depends lacks $needed: $depends"
    done
    pass "Depends from the linked libraries and the data read at run time ($(tr ',' '\n' <<< "$depends" | wc -l) entries)"
    dpkg-deb -c "$deb" > "$work/package.list"
    for file in ./usr/bin/LumivexPDF ./usr/libexec/lumivex/lumivex-mediainfo ./usr/share/lumivex/resource.db \
        ./usr/share/man/man1/LumivexPDF.1.gz \
        ./usr/share/applications/org.lumivex.LumivexPDF.desktop; do
      grep -q " $file$\| $file -> " "$work/package.list" || fail "the package lacks $file"
    done
    dpkg-deb -x "$deb" "$work/unpacked"
    file -L "$work/unpacked/usr/bin/LumivexPDF" | grep -q ", stripped" && pass "the packaged programs are stripped" \
      || fail "unstripped: $(file -L "$work/unpacked/usr/bin/LumivexPDF")"
    # Installed-Size counts the payload (KiB, each file rounded up), links as links.
    payload=$(find "$work/unpacked" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
    claimed=$(field Installed-Size)
    [ "$claimed" -ge "$payload" ] && [ "$claimed" -le $((payload + payload / 20 + 64)) ] \
      && pass "Installed-Size $claimed KiB for a payload of $payload KiB" \
      || fail "Installed-Size $claimed KiB for a payload of $payload KiB"
    # Debian's hardening: fortified calls, relocations read-only and bound at
    # start, and no compiler .comment section.
    for program in bin/LumivexPDF bin/LumivexVideoConverter libexec/lumivex/lumivex-mediainfo; do
      binary=$work/unpacked/usr/$program
      readelf -d "$binary" | grep -q 'FLAGS.*BIND_NOW\|(BIND_NOW)' && readelf -l "$binary" | grep -q GNU_RELRO \
        && pass "$program: -z relro -z now" || fail "$program is not linked with -z relro -z now"
      nm -D "$binary" | grep -q ' U __[a-z_]*_chk\(@\|$\)' && pass "$program calls fortified functions" \
        || fail "$program has no fortified function (_FORTIFY_SOURCE)"
      readelf -S "$binary" | grep -q ' \.comment ' && fail "$program keeps its .comment section" \
        || pass "$program has no .comment section"
    done
    zcat "$work/unpacked/usr/share/doc/lumivex/changelog.gz" | head -1 | grep -q "^lumivex ($version) " \
      && pass "changelog.gz made from version $version" || fail "changelog: $(zcat "$work/unpacked/usr/share/doc/lumivex/changelog.gz" | head -1)"
    if command -v lintian > /dev/null; then
      # The whole verdict goes into the log. Errors and warnings fail, but
      # those the project's owner decides (README): the copyright file and
      # the maintainer's address.
      owners="no-copyright-file bogus-mail-host bogus-mail-host-in-debian-changelog"
      lintian --display-info "$deb" > "$work/lintian.log" 2>&1
      sed 's/^/  lintian: /' "$work/lintian.log"
      blocking=$(grep -E '^[EW]: ' "$work/lintian.log" | awk '{ print $3 }' | sort -u \
        | grep -v -x -F -f <(tr ' ' '\n' <<< "$owners") || true)
      left=$(grep -E '^[EW]: ' "$work/lintian.log" | awk '{ print $3 }' | sort -u | tr '\n' ' ')
      if [ -z "$blocking" ]; then
        pass "lintian: no error or warning but the owner's to decide (${left:-none})"
      else
        fail "lintian: $(echo $blocking)"
      fi
    else
      fail "lintian is not installed (scripts/install-deps.sh installs it)"
    fi
    check_tree "$work/unpacked/usr" "packaged"
    # The libraries a program opens on demand are not in its dynamic
    # section, where dpkg-shlibdeps looks: the stubs name each in the
    # section .lumivex_ondemand, and each needs its package in Depends.
    ondemand=0
    while IFS= read -r soname; do
      ondemand=$((ondemand + 1))
      library=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
      owner=""
      for path in "$library" "$(readlink -f "$library")"; do
        [ -n "$path" ] && owner=$(dpkg-query -S "$path" 2> /dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
      done
      if [ -z "$owner" ]; then
        fail "$soname, opened on demand, is not found in an installed package"
      elif ! grep -Eq "(^|, )$owner( |,|\$)" <<< "$depends"; then
        fail "Depends lacks $owner, the package of $soname (opened on demand): $depends"
      fi
    done < <(for program in "$work/unpacked/usr/bin/"* "$work/unpacked/usr/libexec/lumivex/"*; do
               readelf -p .lumivex_ondemand "$program" 2> /dev/null | awk '/^ *\[/ { print $NF }'
             done | sort -u)
    if [ "$(cache_value LUMIVEX_ON_DEMAND)" = ON ] && [ $ondemand -eq 0 ]; then
      fail "the packaged programs name no library opened on demand"
    else
      pass "Depends holds the package of each of the $ondemand libraries opened on demand"
    fi
    prefixes+=("$work/unpacked/usr")
    if command -v apt-get > /dev/null; then
      # Resolves every dependency from the machine's package lists.
      if apt-get install --simulate --no-install-recommends "$deb" > "$work/apt.log" 2>&1; then
        pass "apt-get install --simulate $(basename "$deb")"
      else
        fail "apt-get --simulate: $(tail -5 "$work/apt.log")"
      fi
    fi
  else
    fail "cpack -G DEB: $(tail -5 "$work/cpack.log")"
  fi
fi

# ---- the installed programs, the build tree out of reach ----
moved=""
restore() { [ -n "$moved" ] && [ -d "$moved" ] && mv "$moved" "$build" && moved=""; }
trap restore EXIT
if [ $move_build -eq 1 ]; then
  moved=$build.moved-away.$$
  mv "$build" "$moved" && pass "the build tree moved away to $moved" || fail "could not move the build tree"
fi
# A private mount namespace with empty folders over the trees; as a user
# without privileges, in a user namespace of its own.
hide=("$repo")
for tree in "$build" ${moved:+"$moved"}; do
  case $tree in "$repo"/*) continue ;; esac
  [ -d "$tree" ] && hide+=("$tree")
done
hidden=()
if unshare -m --propagation private true 2> /dev/null; then
  hidden=(unshare -m --propagation private)
elif unshare -rm --propagation private true 2> /dev/null; then
  hidden=(unshare -rm --propagation private)
else
  echo "unshare is not allowed here: the source tree stays reachable"
fi
run_programs() {
  local prefix=$1 label=$2
  local inner=(env SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 LUMIVEX_E2E_SHOTS="$work/shots-$label"
               bash "$work/e2e_installed.sh" "$prefix" "$fixtures" "$work/e2e_lib.sh"
               "$work/liblvDialogScriptPreload.so")
  if [ -z "${DISPLAY:-}" ]; then
    inner=(xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "${inner[@]}")
  fi
  if [ ${#hidden[@]} -gt 0 ]; then
    "${hidden[@]}" bash -c 'n=$1; shift; for ((i = 0; i < n; i++)); do mount -t tmpfs lumivex-hidden "$1" || exit 97; shift; done
                            exec "$@"' hide ${#hide[@]} "${hide[@]}" "${inner[@]}" < /dev/null > "$work/e2e-$label.log" 2>&1
  else
    "${inner[@]}" < /dev/null > "$work/e2e-$label.log" 2>&1
  fi
  local code=$?
  sed "s/^/  [$label] /" "$work/e2e-$label.log" | grep -v "^  \[$label\] ok: "
  [ $code -eq 0 ] && pass "$label programs end to end ($(grep -c '^ok: ' "$work/e2e-$label.log") checks)" \
    || fail "$label programs end to end (screenshots in $work/shots-$label)"
}
run_programs "$installed" installed
[ $package -eq 1 ] && [ ${#prefixes[@]} -gt 1 ] && run_programs "${prefixes[1]}" packaged
restore

if [ $failures -ne 0 ]; then
  echo "$failures failure(s); the scratch root is kept in $work"
  exit 1
fi
rm -rf "$work"
echo "install checks passed"
