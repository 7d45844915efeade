# Sourced by the test scripts: sets $bin to the binary under test, $QUORVEL_BIN or
# build/quorvel, and exports tests/offline.env so no outside service is ever reached.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${QUORVEL_BIN:-$root/build/quorvel}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
while IFS='=' read -r name value; do
  case "$name" in ''|'#'*) continue ;; esac
  export "$name=$value"
done < "$root/tests/offline.env"
echo "testing $bin"
