#!/usr/bin/env bash
# Fetches and unpacks Debian's source of the libtermkey we link, for the
# fuzz targets to build under the sanitizers with the rest. Uses a deb-src
# list made from the machine's own deb entries, in a folder of its own: the
# machine's apt configuration and lists are never touched.
#   tools/termkey_source.sh DEST    -> DEST/libtermkey/ holds termkey.c ...
set -euo pipefail
dest=$1
[ -f "$dest/libtermkey/termkey.c" ] && exit 0

version=$(dpkg-query -W -f='${Version}' libtermkey-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "libtermkey-dev is not installed" >&2; exit 1; }
command -v dpkg-source >/dev/null || { echo "no dpkg-source (Debian: dpkg-dev)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"

# One-line deb-src entries from every active deb entry, deb822 or one-line.
list=$work/sources.list
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris != "" && enabled != "no") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
          printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0; else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0; else if (key == "components") comps = $0
      else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
    END { flush() }' "$f" >> "$list"
done
[ -s "$list" ] || { echo "no deb entries to make a deb-src list from" >&2; exit 1; }

apt_options=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  -o APT::Sandbox::User=root -o Debug::NoLocking=1)
apt-get "${apt_options[@]}" -qq update
mkdir -p "$work/src"
(cd "$work/src" && apt-get "${apt_options[@]}" -qq --download-only source "libtermkey=$version" >/dev/null)
(cd "$work/src" && dpkg-source --no-check -x libtermkey_*.dsc unpacked >/dev/null)
mkdir -p "$dest"
rm -rf "$dest/libtermkey"
mv "$work/src/unpacked" "$dest/libtermkey"
echo "libtermkey $version source in $dest/libtermkey"
