#!/bin/sh
# scripts/install-deps.sh with stand-ins for dpkg-query, apt-get and sudo, and a lock file of
# its own held by flock: it waits for the lock, says so, and names what it could not install.
set -eu
source_dir="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/scripts"
cp "$source_dir/scripts/install-deps.sh" "$tmp/scripts/"
printf 'alpha\n# a comment\nbeta   # and another\n' > "$tmp/scripts/packages.txt"
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$tmp/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$APT_LOG"
case "$*" in *install*) [ -z "${APT_FAILS:-}" ] || exit 100 ;; esac
exit 0
STUB
cat > "$tmp/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$tmp/bin/"*
lock="$tmp/lock-frontend"
touch "$lock"
export PATH="$tmp/bin:$PATH" KONNARIT_PACKAGE_LOCKS="$tmp/none $lock" APT_LOG="$tmp/apt.log"

fail() { echo "FAIL: $1"; cat "$tmp/out"; exit 1; }

# A lock freed after three seconds: it waits, says so, then installs.
flock -o "$lock" sleep 3 &
holder=$!
sleep 0.5
KONNARIT_LOCK_WAIT=60 bash "$tmp/scripts/install-deps.sh" > "$tmp/out" 2>&1 || fail "a lock that is freed should not end the install"
wait "$holder"
grep -q "busy (process $holder (flock) holds its lock); waiting" "$tmp/out" || fail "it did not say that it waits"
grep -q "install -y -qq --no-install-recommends alpha beta" "$APT_LOG" || fail "it did not install alpha and beta"

# A lock held too long: it gives up and names the packages.
flock -o "$lock" sleep 6 &
holder=$!
sleep 0.5
if KONNARIT_LOCK_WAIT=2 bash "$tmp/scripts/install-deps.sh" > "$tmp/out" 2>&1; then fail "a lock held too long should fail"; fi
kill "$holder" 2>/dev/null || true
grep -q "still held by process $holder (flock) after 2 s; could not install: alpha beta" "$tmp/out" || fail "no reason given"

# An install that fails names the packages.
if APT_FAILS=1 bash "$tmp/scripts/install-deps.sh" > "$tmp/out" 2>&1; then fail "a failed install should fail"; fi
grep -q "apt-get install failed; could not install: alpha beta" "$tmp/out" || fail "no packages named"

# The lists named are read one after the other; one that does not exist is named.
printf 'gamma\n' > "$tmp/scripts/packages-test.txt"
: > "$APT_LOG"
bash "$tmp/scripts/install-deps.sh" packages.txt packages-test.txt > "$tmp/out" 2>&1 || fail "two lists should install"
grep -q "install -y -qq --no-install-recommends alpha beta gamma" "$APT_LOG" || fail "it did not install both lists"
if bash "$tmp/scripts/install-deps.sh" packages.txt nothing.txt > "$tmp/out" 2>&1; then fail "a missing list should fail"; fi
grep -q "no package list $tmp/scripts/nothing.txt" "$tmp/out" || fail "the missing list is not named"
echo "install-deps.sh waits for the lock, reads the lists named and names what it could not install"
