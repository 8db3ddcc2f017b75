#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libraries in build/bin).
#
# A build folder configured for another place (a copied or moved checkout)
# cannot be reused: CMake refuses a cache made for another source folder.
# It is then cleared and configured afresh; build/bin/files/ stays, because
# the printer list, port map and virtual-printer state written there are the
# user's (the shipped files in it are copied again by the build).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cache_value() { # cache_value NAME: the value of NAME in build/CMakeCache.txt
  sed -n "s|^$1:[A-Z]*=||p" build/CMakeCache.txt | head -n 1
}

if [ -f build/CMakeCache.txt ]; then
  home=$(cache_value CMAKE_HOME_DIRECTORY)
  cache_dir=$(cache_value CMAKE_CACHEFILE_DIR)
  if ! [ "$home" -ef . ] || ! [ "$cache_dir" -ef build ]; then
    echo "build/ was configured for ${home:-another folder}; configuring it afresh for $PWD" >&2
    find build -mindepth 1 -maxdepth 1 ! -name bin -exec rm -rf {} +
    if [ -d build/bin ]; then
      find build/bin -mindepth 1 -maxdepth 1 ! -name files -exec rm -rf {} +
    fi
  fi
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
