# A private X server for the benches, sourced by them:
#   . bench/xvfb.sh
#   start_xvfb [SCREEN]    # Xvfb on the first free display; exports DISPLAY, sets xvfb_pid
#   stop_xvfb
# Xvfb names the display on a descriptor once it takes clients, so nobody
# guesses a free number or sleeps until it might be up.

start_xvfb() {
  local screen=${1:-1280x1024x24} named number
  command -v Xvfb >/dev/null || { echo "needs Xvfb (tools/deps.sh ci)" >&2; return 1; }
  named=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$named" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$named" ] && break
    sleep 0.1
  done
  number=$(head -n1 "$named")
  rm -f "$named"
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
