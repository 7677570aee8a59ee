#!/usr/bin/env bash
# Installs the Debian packages quorvex needs, when missing: with "program"
# only what building the program takes, else also what the tests, the
# sanitizer and fuzz builds and the independent readers need.
set -euo pipefail
pkgs=(g++ cmake make libncurses-dev)
if [ "${1:-}" != program ]; then
  pkgs+=(clang libgtest-dev libbenchmark-dev tmux python3 python3-dbfread python3-igraph python3-networkx gdal-bin
         libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
