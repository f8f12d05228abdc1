#!/usr/bin/env bash
# Installs the Debian packages the build needs; quick and silent when nothing is missing.
# `setup.sh --bench` adds what the benchmarks compare with.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build ccache lld pkg-config locales
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libyaml-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libplist-dev libpcre2-dev libexpat1-dev
  libicu-dev uuid-dev libspdlog-dev libglib2.0-dev libcpp-httplib-dev
  libpng-dev libjpeg62-turbo-dev libjavascriptcoregtk-4.1-dev libboost-dev chromium fonts-dejavu-core adwaita-icon-theme libfontconfig-dev libsecret-1-dev
  default-jre-headless ruby-bundler libarchive-dev qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-image-formats-plugins dbus-daemon libvterm-dev
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js and npm run the MCP client of the end-to-end test. A Node.js from elsewhere that
# brings its own npm (it conflicts with Debian's npm package) is used as it is.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests check number and date texts under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
