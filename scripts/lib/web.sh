# shellcheck shell=bash
# The web page's build steps, shared by build-web, run-web, test-web, test-web-core, bench-web and
# bench-web-core. Source it after setting `here` to the repository's root, then:
#   web_core_build MODE OUT   the core with emscripten (MODE: module, test or bench: which targets)
#                             into build-web/cmake; quorvel_core.js, .wasm and engine.js into OUT
#   web_site_build            the finished site in build-web/site/ (the core built first into
#                             build-web/core, or QUORVEL_WEB_CORE=DIR: an engine built elsewhere)
#   web_npm_ready             the browser tests' pinned npm packages (tests/web/page)
# Everything the page needs is installed first (scripts/install-deps --web).

web_out="$here/build-web"
web_site="$web_out/site"
web_tree="$web_out/cmake"

"$here/scripts/install-deps" --web
# Debian's emscripten finds its JavaScript parser only where Debian's node keeps its modules, which
# another node on the PATH does not search.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

web_core_build() {
  local mode="$1" out="$2"
  emcmake cmake -S "$here/web" -B "$web_tree" -DCMAKE_BUILD_TYPE=Release >/dev/null
  case "$mode" in
    test) cmake --build "$web_tree" -j "$(nproc)" ;;
    bench) cmake --build "$web_tree" -j "$(nproc)" --target quorvel_core bench_web_block ;;
    *) cmake --build "$web_tree" -j "$(nproc)" --target quorvel_core ;;
  esac
  mkdir -p "$out"
  cp "$web_tree/quorvel_core.js" "$web_tree/quorvel_core.wasm" "$web_tree/engine.js" "$out/"
}

web_site_build() {
  local core="${QUORVEL_WEB_CORE:-}"
  if [ -z "$core" ]; then
    core="$web_out/core"
    web_core_build module "$core"
  fi
  for f in engine.js quorvel_core.js quorvel_core.wasm; do
    [ -f "$core/$f" ] || { echo "web: no $f in $core" >&2; exit 1; }
  done

  rm -rf "$web_site"
  mkdir -p "$web_site"
  local page="$here/web/page"
  cp "$page/index.html" "$page/style.css" "$page/app.js" "$page/capture.js" "$page/tension.js" \
    "$page/plucks.js" "$page/history.js" \
    "$page/capture-worklet.js" "$page/manifest.webmanifest" "$web_site/"
  cp "$core/engine.js" "$core/quorvel_core.js" "$core/quorvel_core.wasm" "$web_site/"
  # The icons are rendered from the one drawing the desktop package uses.
  local svg="$here/packaging/icons/org.quorvel.Quorvel.svg"
  cp "$svg" "$web_site/icon.svg"
  for size in 192 512; do
    rsvg-convert -w "$size" -h "$size" -o "$web_site/icon-$size.png" "$svg"
  done

  # The engine links libsoxr (LGPL-2.1): its notice, the licence's text, and the source it was
  # built from, offered from the same place as the engine itself.
  local soxr_src
  soxr_src="$(sed -n 's/^QUORVEL_SOXR_SOURCE:PATH=//p' "$web_tree/CMakeCache.txt" 2>/dev/null)"
  soxr_src="${soxr_src:-/usr/local/src/quorvel/libsoxr}"
  cp "$here/THIRD-PARTY-NOTICES.txt" "$web_site/"
  cp "$soxr_src/COPYING.LGPL" "$web_site/LGPL-2.1.txt"
  tar -C "$(dirname "$soxr_src")" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
    --transform "s|^$(basename "$soxr_src")|libsoxr|" -cJf "$web_site/libsoxr-source.tar.xz" \
    "$(basename "$soxr_src")"

  # The service worker caches every file but the source archive (nobody needs it offline); its
  # version follows their contents.
  local files=() list version
  local f
  for f in "$web_site"/*; do
    [ "${f##*/}" = libsoxr-source.tar.xz ] || files+=("${f##*/}")
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)
  version="$(cd "$web_site" && cat "${files[@]}" | sha256sum | cut -c1-16)"
  list="$(printf '"%s", ' "./" "${files[@]}")"
  list="[${list%, }]"
  sed -e "s|@VERSION@|$version|" -e "s|@FILES@|$list|" "$page/sw.js" > "$web_site/sw.js"
  echo "web: site in $web_site (version $version)"
}

web_npm_ready() {
  (cd "$here/tests/web/page" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
}
