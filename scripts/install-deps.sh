#!/usr/bin/env bash
# Installs every Debian package the build, the programs, the tests and the
# install checks (desktop entries, metainfo, man pages, the Debian package,
# a Wayland compositor, the window manager of the end-to-end tests) and the
# format check need.
# Idempotent: prints nothing and touches nothing when all are already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libwxgtk3.2-dev libwxgtk-webview3.2-dev
  libopencv-dev libopencv-contrib-dev opencv-data
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev
  libswresample-dev libavdevice-dev libsdl2-dev
  libcurl4-gnutls-dev libsqlite3-dev sqlite3 libtbb-dev librapidxml-dev
  libexiv2-dev libexif-dev libpoppler-cpp-dev libqpdf-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  libturbojpeg0-dev libpng-dev libwebp-dev libheif-dev libde265-dev libavif-dev
  libjxl-dev libopenexr-dev libraw-dev libfreeimage-dev libjbig-dev liblz4-dev
  libmediainfo-dev libgif-dev libtiff-dev librsvg2-dev libcairo2-dev
  ocl-icd-opencl-dev opencl-headers pocl-opencl-icd clinfo
  libepoxy-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri mesa-utils
  libsane-dev sane-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick ffmpeg poppler-utils qpdf valgrind
  libheif-examples libavif-bin libjxl-tools
  clang-14 libclang-rt-14-dev clang-format-14
  desktop-file-utils appstream man-db groff-base dpkg-dev file weston lintian
  openbox x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo -E)
echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
