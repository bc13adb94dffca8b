# shellcheck shell=bash
# Sourced by the scripts that run the Windows programs under Wine: a virtual
# X display of their own, a fresh Wine prefix in $WINEPREFIX, and stopping
# both again. The caller exports the Wine environment first (most simply
# with wine_session_environment) and calls wine_session_stop when it ends,
# however it ends.

wine_session_xvfb_pid=""

# Exports the environment that CMake preset $1 (default: windows) gives its
# builds and tests, WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES: the preset
# is the one place they are set, so the scripts' own Wine calls run as
# CTest runs the tests.
wine_session_environment() {
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^\ \ ([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$ ]]; then
      export "${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
    fi
  done < <(cmake --preset "${1:-windows}" -N | sed -n '/^Preset environment variables:/,$p')
  : "${WINEPREFIX:?the preset ${1:-windows} sets no WINEPREFIX}"
}

# Ends the Wine server and the X server started here; harmless when neither
# runs, so an EXIT trap may call it.
wine_session_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  fi
}

# Starts Xvfb on the first display from $1 to $2 that no X server holds and
# exports DISPLAY. Another program may take it between the look and the
# start, so a server that does not come up moves on to the next.
wine_session_start_xvfb() {
  local first="$1" last="$2" n
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    wine_session_xvfb_pid=$!
    for _ in $(seq 100); do
      kill -0 "$wine_session_xvfb_pid" 2>/dev/null || break
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        # Still running once its socket is there: the display is ours.
        sleep 0.2
        kill -0 "$wine_session_xvfb_pid" 2>/dev/null || break
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  done
  echo "No free X display for Xvfb between :$first and :$last" >&2
  return 1
}

# A fresh prefix: nothing from an earlier run (registry values, registered
# handlers) can make a test pass.
wine_session_fresh_prefix() {
  : "${WINEPREFIX:?WINEPREFIX names no prefix}"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
}
