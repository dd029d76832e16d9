#!/usr/bin/env bash
# The README's first steps on a machine that has nothing yet: a bare Debian 12 made
# with `debootstrap --variant=minbase bookworm`, this repository's commit cloned into
# root's home folder there, only git and make installed, then `make run` (headless: no
# display, no terminal, FENVIEW_SCREEN=none) and `make test`, as root. Fails when
# either fails or a test is skipped there, so a package missing from the Makefile's
# lists fails here.
#
# Needs root (debootstrap, chroot, mount) and the package mirror. The base system is
# made afresh on every run and removed afterwards; /proc, /dev and /sys are mounted
# into it in a mount namespace of this script's own, and unmounted on every way out.
#
# Environment: FRESH_MIRROR (default http://deb.debian.org/debian), FRESH_SUITE
# (bookworm), FRESH_TIMEOUT (minutes for make run and make test together, default 80),
# JOBS (passed to make), FRESH_KEEP=1 leaves the system in place for a look inside.
set -euo pipefail
# All of it in one block, read whole before it runs: the file may change meanwhile.
{
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
suite=${FRESH_SUITE:-bookworm}
timeout_minutes=${FRESH_TIMEOUT:-80}
repo=$(cd "$(dirname "$0")/.." && pwd)

say() { printf '[fresh machine %s] %s\n' "$(date -u +%H:%M:%S)" "$*"; }
fail() { printf 'fresh machine check failed: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "it needs root (debootstrap, chroot and mount); run it as root"

# Every mount below lives in a namespace of its own: when this script ends, even
# killed, the kernel drops them, and none reaches the rest of the machine.
if [ -z "${FRESH_IN_NAMESPACE:-}" ]; then
  command -v unshare >/dev/null || fail "unshare (util-linux) is not installed"
  FRESH_IN_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi

# Debian's own tool for a bare system; CI's machine may be new, so install it first.
"$repo/tools/install_deps.sh" debootstrap

commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  say "note: changes not committed are not part of the check (it clones $commit)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fenview-fresh-XXXXXX")
root="$work/root"
mounted=()
child=""  # the step running now, in the background so that a signal is heard at once

# Runs a step in a session of its own, in the background, and waits for it: bash
# runs a trap only between commands, and a wait is one it breaks off; the trap then
# ends the step's whole process group.
step_run() {
  setsid "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return "$status"
}

# The system's processes, the mounts, then the files; the files only when nothing
# is mounted under them any more, so that /dev is never removed through a mount.
cleanup() {
  local status=$? pid pass found
  trap - EXIT INT TERM HUP
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$child" 2>/dev/null || true
  fi
  for pass in 1 2 3 4 5; do
    found=0
    for link in /proc/[0-9]*/root; do
      [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
      pid=${link#/proc/}; pid=${pid%/root}
      kill -KILL "$pid" 2>/dev/null && found=1
    done
    [ "$found" -eq 1 ] || break
    sleep 0.5
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" 2>/dev/null ||
      say "could not unmount ${mounted[i]}"
  done
  if awk -v r="$root" '$5 == r || index($5, r "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    say "something is still mounted under $root: it is left in place"
  elif [ -n "${FRESH_KEEP:-}" ]; then
    say "the system is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

started=$(date +%s)
step_start=$started
step() {
  local now
  now=$(date +%s)
  say "$1 took $((now - step_start)) s"
  step_start=$now
}

say "making a bare $suite system in $root (from $mirror)"
mkdir -m 0755 "$root"
step_run debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log" >&2; fail "debootstrap could not make the system"; }
step "debootstrap"

# What a new machine has that a bare folder lacks: name resolution, the certificate
# authorities this machine trusts (npm's downloads need them where a proxy of the
# network signs its own), and no services started by the packages installed.
cp /etc/resolv.conf "$root/etc/resolv.conf"
host_ca=${NODE_EXTRA_CA_CERTS:-${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt}}
ca_env=()
if [ -r "$host_ca" ]; then
  cp "$host_ca" "$root/etc/host-authorities.crt"
  ca_env=(NODE_EXTRA_CA_CERTS=/etc/host-authorities.crt)
fi
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"

bind() {  # bind SOURCE: the whole tree, its later mounts not shared back
  mkdir -p "$root$1"
  mount --rbind "$1" "$root$1"
  mounted+=("$root$1")
  mount --make-rslave "$root$1"
}
# The system's / a mount of its own, as on a machine (a test mounts a tmpfs in a
# namespace of its own, which first makes / private).
mount --bind "$root" "$root"
mounted+=("$root")
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev
bind /sys

# A command in the system, as root in a login's environment.
inside=(chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash LANG=C.UTF-8
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${ca_env[@]}")

say "installing git and make, and nothing else"
step_run "${inside[@]}" sh -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
  apt-get install -y -qq --no-install-recommends git make' >"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log" >&2; fail "git and make could not be installed"; }
step "installing git and make"

say "cloning $commit into /root/fenview"
git clone -q --no-hardlinks "$repo" "$root/root/fenview"
git -C "$root/root/fenview" checkout -q --detach "$commit"

# The README's two commands, as written there, with nothing on standard input and
# output into a pipe: no display and no terminal, so `make run` is headless.
jobs=()
[ -n "${JOBS:-}" ] && jobs=("JOBS=$JOBS")
# Each one's output is shown and kept in /root/make-TARGET.log there.
run_make() {
  local target=$1 status=0 left=$(( deadline - $(date +%s) ))
  say "make $target"
  [ "$left" -gt 0 ] || fail "no time left for make $target"
  step_run "${inside[@]}" FENVIEW_SCREEN=none timeout --kill-after=30 "$left" bash -o pipefail -c \
    'cd /root/fenview && make "$@" 2>&1 | tee "/root/make-$1.log"' make "$target" "${jobs[@]}" </dev/null 2>&1 ||
    status=$?
  step "make $target"
  [ "$status" -eq 0 ] || fail "make $target failed in the bare system (status $status; 124 is a timeout)"
}
deadline=$(( $(date +%s) + timeout_minutes * 60 ))
run_make run
grep -q "No display or terminal here, so the run was headless" "$root/root/make-run.log" ||
  fail "make run did not run headless"
run_make test

# Here every package the tests use is installed, so a skipped test is one the
# lists miss (or a test that cannot run on a new machine): that fails too.
skipped=$(grep '^Skipped tests' "$root/root/make-test.log" | tail -n 1)
[ -n "$skipped" ] || fail "make test did not end with its line of skipped tests"
case "$skipped" in
  "Skipped tests: none "*) ;;
  *) fail "tests were skipped in the bare system: $skipped" ;;
esac

say "passed in $(( $(date +%s) - started )) s: make run and make test on a bare $suite"
exit 0
}
