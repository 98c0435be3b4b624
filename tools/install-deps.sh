#!/usr/bin/env bash
# Installs the Debian packages the launcher and its tests need, skipping what is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libcurl4-openssl-dev nlohmann-json3-dev libarchive-dev libssl-dev libbrotli-dev zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libxext-dev libxdamage-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth minisign nginx-light curl iproute2 chromium
  # For the tests only: a real JVM starts the game (players get Java 21 from Adoptium), and the
  # installed desktop entry is validated.
  openjdk-17-jdk-headless desktop-file-utils
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
