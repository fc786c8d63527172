#!/usr/bin/env bash
# Installs the Debian packages on a clean Debian 12 system and uses them there: builds them
# (scripts/package.sh), makes a minimal Debian 12 root with debootstrap, installs the packages in it with
# apt-get (nothing but what they declare, besides man-db to read the manual page), runs the programs,
# then purges the packages and checks that no file of theirs is left.
#
# The root is made once and kept as a tarball, beside the downloaded packages, in
# KALVERA_PACKAGE_TEST_CACHE (default ~/.cache/kalvera-package-test); each run unpacks a fresh copy.
# Needs root (or sudo), debootstrap and the Debian mirror (KALVERA_DEBIAN_MIRROR).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env=KALVERA_PACKAGE_TEST_CACHE,KALVERA_DEBIAN_MIRROR "$0" "$@"; fi

mirror="${KALVERA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
cache="${KALVERA_PACKAGE_TEST_CACHE:-${HOME}/.cache/kalvera-package-test}"
base="$cache/debian-12-minbase.tar.gz"
mkdir -p "$cache/archives/partial"

./scripts/package.sh
debs=(build/kalvera-cli_*.deb build/kalvera_*.deb)

root="$(mktemp -d)"
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
    # Never delete through a mount that is still there: it would reach the host's files.
    if grep -q " $root/" /proc/mounts; then
        echo "still mounted under $root: left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

if [ ! -s "$base" ]; then
    echo "== making the minimal Debian 12 root (kept in $base)"
    debootstrap --variant=minbase bookworm "$root" "$mirror"
    chroot "$root" apt-get clean
    chmod 755 "$root"
    tar -C "$root" -czf "$base.part" .
    mv "$base.part" "$base"
    rm -rf --one-file-system "$root"
    mkdir "$root"
fi

tar -C "$root" -xzf "$base"
chmod 755 "$root" # the root's own users (_apt, man) must reach into it
for dir in proc dev dev/pts; do
    mount --bind "/$dir" "$root/$dir"
    mounted+=("$root/$dir")
done
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mounted+=("$root/var/cache/apt/archives")
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/packages"
cp "${debs[@]}" "$root/tmp/packages/"
chmod -R a+rX "$root/tmp/packages"

inside() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== installing ${debs[*]##*/}"
inside apt-get update -q
inside apt-get install -y -q --no-install-recommends man-db
inside sh -c 'apt-get install -y -q --no-install-recommends /tmp/packages/*.deb'

echo "== running the programs"
inside bash -euo pipefail -c '
mkdir /tmp/plant && cd /tmp/plant
kalvera-cli --version
kalvera-cli db demo plant.kvdb
cat > blasts.json <<JSON
{"mode": "Target", "element": "CaO", "target": 45, "tonnage": 20000,
 "blasts": ["B345-0106", "B345-0107", "B345-0911", "B330-0906"]}
JSON
kalvera-cli optimize blasts --db plant.kvdb --request blasts.json --save "Pile A" --subtract --lf
kalvera-cli db dump plant.kvdb Stockpile | grep -q "^Pile A" || { echo "the stockpile was not saved" >&2; exit 1; }
[ "$(kalvera-cli db dump plant.kvdb backup-Blast | wc -l)" -eq 4 ] ||
    { echo "the blasts taken were not backed up" >&2; exit 1; }
man -P cat kalvera-cli | grep -q "kalvera-cli - run the planning work" ||
    { echo "no manual page for kalvera-cli" >&2; exit 1; }
man -P cat kalvera | grep -q "kalvera - plan the raw mix" || { echo "no manual page for kalvera" >&2; exit 1; }
bash -c "source /usr/share/bash-completion/completions/kalvera-cli && complete -p kalvera-cli"
grep -q "application/x-kalvera-project:\*\.kvr" /usr/share/mime/globs2 || { echo "no .kvr file type" >&2; exit 1; }
grep -q "application/x-kalvera-database-companion:\*\.kvdb-wal" /usr/share/mime/globs2 || { echo "no .kvdb-wal file type" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen kalvera --version
# The window itself opens on the offscreen platform and keeps running until it is stopped.
kalvera-cli project new plant.kvr --db /tmp/plant/plant.kvdb
status=0
QT_QPA_PLATFORM=offscreen timeout 10 kalvera plant.kvr || status=$?
[ "$status" -eq 124 ] || { echo "the desktop program ended with status $status" >&2; exit 1; }
'

echo "== removing the packages"
inside sh -c 'dpkg -L kalvera kalvera-cli' | sort -u > "$root/tmp/ours"
inside apt-get purge -y -q kalvera kalvera-cli
left=0
while read -r path; do
    [ -n "$path" ] && [ "$path" != "/." ] && [ -e "$root$path" ] || continue
    # A folder that another package shares (/usr/share/man/man1, ...) stays; nothing else may.
    if [ -d "$root$path" ] && inside dpkg -S "$path" >/dev/null 2>&1; then continue; fi
    echo "left behind: $path" >&2
    left=1
done < "$root/tmp/ours"
[ "$left" -eq 0 ]
echo "package test passed"
