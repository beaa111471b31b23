#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine. Safe to run again:
# every step checks first and does nothing when its work is already there.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

packages=(
  build-essential cmake pkg-config git ca-certificates curl xz-utils dpkg-dev
  lua5.4
  openssl libssl-dev libcurl4-openssl-dev zlib1g-dev libfreetype-dev libspng-dev
  libmimalloc-dev
  nlohmann-json3-dev libmsgpack-cxx-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  nodejs npm
  sqlite3 libsqlite3-dev libcpp-httplib-dev
  # what SDL3 needs to talk to X11 and OpenGL when we build it ourselves
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
  libxfixes-dev libxtst-dev libgl-dev libegl-dev
)

missing=()
for p in "${packages[@]}"; do
  # nodejs may come from another repository that already provides npm
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: instalando ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Temporary folders of this run, removed however it ends.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
# Sets d to a new one (not through $(...): the list must grow in this shell).
new_scratch() {
  d=$(mktemp -d)
  scratch+=("$d")
}

# Fetches a Debian source package of SUITE into DIR (`apt-get source` with
# the remaining arguments). A private apt state keeps the system's own
# package lists untouched.
debian_source() {
  local suite=$1 dir=$2
  shift 2
  mkdir -p "$dir/lists/partial"
  echo "deb-src http://deb.debian.org/debian $suite main" > "$dir/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$dir/sources.list" -o "Dir::Etc::sourceparts=-" -o "Dir::State::Lists=$dir/lists")
  $SUDO apt-get "${opts[@]}" update -qq
  (cd "$dir" && apt-get "${opts[@]}" source "$@")
}

# Debian 12 packages SDL2 only; Debian 13's SDL3 source package builds here.
if ! pkg-config --exists sdl3; then
  echo "bootstrap: compilando SDL3 a partir do pacote-fonte do Debian (alguns minutos)"
  new_scratch
  debian_source trixie "$d" --download-only libsdl3
  tar -C "$d" -xf "$d"/libsdl3_*.orig.tar.*
  src=$(find "$d" -maxdepth 1 -type d -name 'SDL3-3.*' | head -n 1)
  cmake -S "$src" -B "$d/build" -DCMAKE_BUILD_TYPE=Release -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_WAYLAND=OFF -DCMAKE_INSTALL_PREFIX=/usr/local >/dev/null
  cmake --build "$d/build" -j"$(nproc)" >/dev/null
  $SUDO cmake --install "$d/build" >/dev/null
  $SUDO ldconfig
fi
# Lua 5.4 is compiled into the program from Debian's own source package of
# this release (with Debian's patches), as C++, so script errors unwind host
# frames as exceptions. The build finds the unpacked tree at this fixed place.
lua_src=/usr/local/src/lua5.4
if [ ! -f "$lua_src/src/lapi.c" ]; then
  echo "bootstrap: baixando o pacote-fonte do Lua 5.4 do Debian"
  new_scratch
  # dpkg-source unpacks the tree with Debian's patches applied.
  debian_source bookworm "$d" lua5.4 >/dev/null
  unpacked=$(find "$d" -maxdepth 1 -type d -name 'lua5.4-5.4.*' | head -n 1)
  $SUDO mkdir -p "$(dirname "$lua_src")"
  $SUDO rm -rf "$lua_src.new"
  $SUDO cp -r "$unpacked" "$lua_src.new"
  # A tree left half there by an interrupted run is replaced whole.
  $SUDO rm -rf "$lua_src"
  $SUDO mv "$lua_src.new" "$lua_src"
fi

# Node packages of the data tools (pinned by the committed lock file), and the
# UI font, which comes from one of them rather than being committed.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/tools/node_modules/.package-lock.json" ] || \
   ! cmp -s "$root/tools/package-lock.json" "$root/tools/node_modules/.bootstrap-lock"; then
  echo "bootstrap: instalando pacotes npm das ferramentas"
  (cd "$root/tools" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$root/tools/package-lock.json" "$root/tools/node_modules/.bootstrap-lock"
fi
font_src="$root/tools/node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf"
mkdir -p "$root/assets/fonts"
cmp -s "$font_src" "$root/assets/fonts/VT323-Regular.ttf" || cp "$font_src" "$root/assets/fonts/VT323-Regular.ttf"
cp "$root/tools/node_modules/@expo-google-fonts/vt323/LICENSE_FONT" "$root/assets/fonts/OFL.txt"
echo "bootstrap: pronto"
