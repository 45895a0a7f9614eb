#!/usr/bin/env bash
# Runs scripts/install-deps.sh against a fake dpkg-query, apt-get, sudo and id first on PATH, so
# that a machine without the packages can be played on one that has them. The real package
# database is never read or changed.
set -uo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin"
# dpkg-query -W -f=FORMAT PKG...: like the real one, an installed package gets its line, an
# unknown one none, "no packages found matching" on stderr and exit status 1 at the end.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
status=0
for a in "$@"; do
  case "$a" in -W|-f=*|--showformat=*) continue ;; esac
  if grep -qx -- "$a" "$FAKE_STATE/installed"; then
    printf 'ii |%s\n' "$a"
  else
    echo "dpkg-query: no packages found matching $a" >&2
    status=1
  fi
done
exit $status
FAKE
# apt-get: records its arguments; "install" marks its packages installed unless told to fail
# or to install nothing.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $* DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}" >>"$FAKE_STATE/calls"
if [ "$1" = install ]; then
  if [ -n "${FAKE_APT_FAIL:-}" ]; then
    echo "E: Unable to locate package $FAKE_APT_FAIL" >&2
    exit 100
  fi
  [ -n "${FAKE_APT_NOOP:-}" ] && exit 0
  for a in "$@"; do
    case "$a" in install|-*) ;; *) echo "$a" >>"$FAKE_STATE/installed" ;; esac
  done
fi
exit 0
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
echo "sudo $1" >>"$FAKE_STATE/calls"
exec "$@"
FAKE
cat >"$work/bin/id" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = -u ] && { echo "${FAKE_UID:-0}"; exit 0; }
exec /usr/bin/id "$@"
FAKE
chmod +x "$work/bin/"*

# The script's own list, read out of it so that the test follows it.
mapfile -t all < <(sed -n '/^PACKAGES=(/,/^)/p' "$script" | sed '1d;$d' | tr ' ' '\n' | sed '/^$/d')
[ ${#all[@]} -gt 10 ] || { echo "could not read the package list of $script"; exit 1; }

# run_case NAME EXPECTED_STATUS INSTALLED... : starts with INSTALLED installed, runs the script.
run_case() {
  local name=$1 expected=$2
  shift 2
  export FAKE_STATE="$work/$name"
  mkdir -p "$FAKE_STATE"
  : >"$FAKE_STATE/calls"
  printf '%s\n' "$@" >"$FAKE_STATE/installed"
  PATH="$work/bin:$PATH" bash "$script" >"$FAKE_STATE/out" 2>&1
  local status=$?
  if { [ "$expected" = 0 ] && [ $status -ne 0 ]; } || { [ "$expected" != 0 ] && [ $status -eq 0 ]; }; then
    echo "FAIL $name: exit status $status, expected $expected; output:"
    sed 's/^/  /' "$FAKE_STATE/out"
    failures=$((failures + 1))
    return 1
  fi
  return 0
}
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
# The packages that "apt-get install" was asked for, sorted, one per line.
asked() { sed -n 's/^apt-get install \(.*\) DEBIAN_FRONTEND=.*/\1/p' "$1/calls" | tr ' ' '\n' | grep -v '^-' | sed '/^$/d' | sort; }

# Everything there: no apt-get at all.
if run_case all_installed 0 "${all[@]}"; then
  [ -s "$work/all_installed/calls" ] && fail all_installed "apt-get called: $(cat "$work/all_installed/calls")"
fi

# A fresh machine: nothing installed, every package asked for once, non-interactively.
if run_case fresh 0; then
  [ "$(asked "$work/fresh")" = "$(printf '%s\n' "${all[@]}" | sort)" ] ||
    fail fresh "asked for: $(asked "$work/fresh" | tr '\n' ' ')"
  grep -q '^apt-get update' "$work/fresh/calls" || fail fresh "no apt-get update"
  grep -q '^apt-get install.*--no-install-recommends.* DEBIAN_FRONTEND=noninteractive$' \
    "$work/fresh/calls" || fail fresh "install not non-interactive without recommends"
fi

# Some missing: exactly those asked for.
some=("${all[@]:2}")
if run_case some_missing 0 "${some[@]}"; then
  [ "$(asked "$work/some_missing")" = "$(printf '%s\n' "${all[0]}" "${all[1]}" | sort)" ] ||
    fail some_missing "asked for: $(asked "$work/some_missing" | tr '\n' ' ')"
fi

# Not root: through sudo.
if FAKE_UID=1000 run_case through_sudo 0 "${all[@]:1}"; then
  grep -q '^sudo apt-get' "$work/through_sudo/calls" || fail through_sudo "apt-get not run through sudo"
fi

# A failing apt-get install fails the script with apt-get's message.
if FAKE_APT_FAIL="${all[0]}" run_case apt_fails 1 "${all[@]:1}"; then
  grep -q 'Unable to locate package' "$work/apt_fails/out" || fail apt_fails "apt-get's error not shown"
fi

# apt-get that reports success but leaves a package out: the script says which and fails.
if FAKE_APT_NOOP=1 run_case still_missing 1 "${all[@]:1}"; then
  grep -q "${all[0]}" "$work/still_missing/out" || fail still_missing "the missing package not named"
fi

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
