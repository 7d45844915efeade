# Sourced by the test scripts: sets $bin to the binary under test: $QUORVEL_BIN, else
# build/quorvel, else build/quorvel_shell_test (the host without a store).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${QUORVEL_BIN:-}
if [ -z "$bin" ]; then
  bin=$root/build/quorvel
  [ -x "$bin" ] || bin=$root/build/quorvel_shell_test
fi
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
echo "testing $bin"
