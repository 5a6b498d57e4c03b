# A private X server for the benches, sourced by them:
#   . bench/xvfb.sh
#   start_xvfb [SCREEN]    # Xvfb on the first free display; exports DISPLAY, sets xvfb_pid
#   stop_xvfb
#   walk_script QUIT_MS    # the windows' walk, as a script, to standard output
# Xvfb names the display on a descriptor once it takes clients, so nobody
# guesses a free number or sleeps until it might be up; it does not reset
# as its last client goes, which may drop the next one as it connects.

start_xvfb() {
  local screen=${1:-1280x1024x24} named number
  command -v Xvfb >/dev/null || { echo "needs Xvfb (tools/deps.sh ci)" >&2; return 1; }
  named=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" 3>"$named" >/dev/null 2>&1 &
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

# The game's walk the window benches measure: past the title and the credits
# (Enter at 16 s and 24 s), level 1 from about 32 s, left and right from 34 s
# to 40 s; then the end at QUIT_MS.
walk_script() {
  echo "16000 press enter"; echo "16050 release enter"
  echo "24000 press enter"; echo "24050 release enter"
  for t in 34000 36000 38000; do
    echo "$t press left"; echo "$((t + 1000)) release left"
    echo "$((t + 1000)) press right"; echo "$((t + 2000)) release right"
  done
  echo "$1 quit"
}
