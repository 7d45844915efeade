# Sourced by the test scripts: sets $bin to the binary under test, $QUORVEL_BIN or
# build/quorvel.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${QUORVEL_BIN:-$root/build/quorvel}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
echo "testing $bin"
