# Sourced by the test scripts: starts a private Xvfb when no display is set and stops it on exit.
xvfb_pid=""
stop_display() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
# Starts a new Xvfb (1920x1080 unless told) and points DISPLAY at it; xvfb_pid is its process id.
start_xvfb() {
  local displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080}x24" -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  # Book prefers a Wayland session's compositor to any X server: this one is meant.
  unset WAYLAND_DISPLAY
  rm -f "$displayfile"
  [ "$DISPLAY" != ":" ]
}
start_display() {
  trap stop_display EXIT
  [ -n "${DISPLAY:-}" ] && return 0
  start_xvfb || echo "Xvfb did not start" >&2
}
