#!/usr/bin/env bash
# Installs everything Tevrano needs on Debian 12: the toolchain, Qt 6, the office suite with
# its SDK (the C++ UNO binding; the Python one makes the conversion benchmark's long deck),
# the PHP interpreter with its development files, the picture libraries, FFmpeg's libraries
# (the video) with its programs (which check videos in the tests), the fonts that slides are
# shown in, the X server for window tests (and a window manager for the pictures of docs/),
# Graphviz for the layout picture, Chromium (and Firefox ESR, a second engine for the video's
# page), the packaging tools with the desktop files' validators and the shared MIME database,
# YAML's parser and debootstrap for the checks of the container image and the cluster jobs
# (docs/scale/check.py), and the npm packages (Ruffle, which ships with the programs, and the
# browser tests' tools). Safe to run again: it installs only what is missing and asks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  qt6-base-dev qt6-base-dev-tools libgl-dev libboost-dev
  php8.2-cli php8.2-dev php-parser
  libreoffice-impress libreoffice-core libreoffice-dev python3-uno
  libpoppler-cpp-dev libpoppler-private-dev libjpeg62-turbo-dev zlib1g-dev poppler-utils
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  xvfb xauth x11-utils xdotool imagemagick locales openbox graphviz
  fonts-dejavu-core fonts-liberation2 fonts-croscore fonts-crosextra-carlito
  fonts-crosextra-caladea fonts-noto-cjk
  chromium firefox-esr
  desktop-file-utils shared-mime-info appstream lintian dpkg-dev fakeroot man-db
  python3-yaml debootstrap
)
# Node.js may come from elsewhere with its own npm: ask for Debian's only when missing.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # Another installer may hold the package lock for a while: wait for it instead of failing.
  apt_wait=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${apt_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all Debian packages present"
fi

# npm packages from their lock files (each pinned with its integrity hash): Ruffle, which ships
# with the programs, and the browser tests' tools. No package runs an install script.
for dir in ruffle tests/browser; do
  if [ -f "$dir/package.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
      echo "setup: npm packages in $dir"
      (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
      touch "$dir/node_modules"
    fi
  fi
done
