#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds, and then either
# starts the program ("run") or runs the whole test suite ("test").
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev qt6-serialport-dev qtkeychain-qt6-dev
  libcurl4-openssl-dev libhamlib-dev libhamlib-utils portaudio19-dev libkissfft-dev libzip-dev
  hamradio-files libgeographiclib-dev libgtest-dev libgmock-dev libbenchmark-dev tshark curl
  clang-format
  qt6-translations-l10n
  # The tests' local HTTPS server and its certificate.
  python3 openssl
  # The print test reads its PDF back; the QSL card's fonts at their metric widths.
  poppler-utils fonts-liberation2
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Instalando: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${ORV_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

case "${1:-run}" in
  run)
    exec "$BUILD_DIR/bin/OrvDesktop" "${@:2}"
    ;;
  test)
    cd "$BUILD_DIR"
    # Two tests per core: most tests wait on the programs and servers they
    # start (the suite uses about a quarter of its run time in CPU), so one
    # test per core left the cores half idle.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$((2 * $(nproc)))"
    ;;
  *)
    echo "uso: scripts/orv.sh run|test" >&2
    exit 2
    ;;
esac
