# A private PulseAudio server with no sound card, for the end-to-end tests and the demos: a null
# sink "quorvel" whose monitor is the default source, so the program's default input hears
# whatever is played into the sink. Every runtime, state and cookie path lies in one temporary
# folder, and HOME points there too, so ALSA's default device reaches this server and no other.
#
# Source it, then:
#   pulse_server_start   # exports the PULSE_* variables, HOME, XDG_RUNTIME_DIR; returns when ready
#   pulse_server_stop    # kills the server by its process id and removes the folder
# Callers put pulse_server_stop in an EXIT trap so a failing run stops it too.
#
# A test that kills the server (kill -9 of the pid in $QUORVEL_SOUND_SERVER_DIR/server.pid) brings
# it back with `bash -c 'source scripts/lib/sound-server.sh; sound_server_restart'`: the same
# folder, socket and configuration, and the new pid in server.pid, where pulse_server_stop finds it.

pulse_server_start() {
  PULSE_SERVER_DIR="$(mktemp -d /tmp/quorvel-pulse.XXXXXX)"
  local d="$PULSE_SERVER_DIR"
  mkdir -p "$d/run" "$d/state" "$d/home"
  export XDG_RUNTIME_DIR="$d/run"
  export PULSE_RUNTIME_PATH="$d/run"
  export PULSE_STATE_PATH="$d/state"
  export PULSE_COOKIE="$d/cookie"
  export PULSE_SERVER="unix:$d/run/native"
  export HOME="$d/home"
  # Clients must not try memfd either (some sandboxes refuse it).
  printf 'enable-memfd = no\nautospawn = no\n' > "$d/client.conf"
  export PULSE_CLIENTCONFIG="$d/client.conf"
  # PortAudio reaches the server through ALSA's pulse plug-in.
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$HOME/.asoundrc"
  cat > "$d/server.pa" <<EOF
load-module module-native-protocol-unix socket=$d/run/native auth-anonymous=1
load-module module-null-sink sink_name=quorvel sink_properties=device.description=Quorvel
set-default-sink quorvel
set-default-source quorvel.monitor
EOF
  export PULSE_SERVER_DIR
  export QUORVEL_SOUND_SERVER=pulse QUORVEL_SOUND_SERVER_DIR="$d"
  pulse_server_launch
}

# Starts the server in $PULSE_SERVER_DIR (made by pulse_server_start) and waits until it answers.
pulse_server_launch() {
  local d="$PULSE_SERVER_DIR"
  pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --enable-memfd=no \
    --use-pid-file=no -n -F "$d/server.pa" >>"$d/server.log" 2>&1 &
  PULSE_SERVER_PID=$!
  echo "$PULSE_SERVER_PID" >"$d/server.pid"
  export PULSE_SERVER_PID
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      echo "PulseAudio server ready (pid $PULSE_SERVER_PID, $PULSE_SERVER)"
      return 0
    fi
    kill -0 "$PULSE_SERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "PulseAudio server did not start:" >&2
  cat "$d/server.log" >&2
  return 1
}

# From a process that has the PULSE_* variables of pulse_server_start: starts the server again
# after it was killed. Its process outlives the calling shell.
pulse_server_restart() {
  [ -n "${PULSE_SERVER_DIR:-}" ] && [ -f "$PULSE_SERVER_DIR/server.pa" ] || {
    echo "pulse_server_restart: no server folder (PULSE_SERVER_DIR)" >&2
    return 1
  }
  pulse_server_launch
}

pulse_server_stop() {
  # A restarted server is not this shell's child: its pid is in the folder.
  if [ -n "${PULSE_SERVER_DIR:-}" ] && [ -f "$PULSE_SERVER_DIR/server.pid" ]; then
    local pid
    pid="$(cat "$PULSE_SERVER_DIR/server.pid")"
    if [ -n "$pid" ] && [ "$pid" != "${PULSE_SERVER_PID:-}" ]; then
      kill "$pid" 2>/dev/null || true
      local i
      for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
  fi
  if [ -n "${PULSE_SERVER_PID:-}" ]; then
    kill "$PULSE_SERVER_PID" 2>/dev/null || true
    wait "$PULSE_SERVER_PID" 2>/dev/null || true
    PULSE_SERVER_PID=""
  fi
  if [ -n "${PULSE_SERVER_DIR:-}" ]; then
    rm -rf "$PULSE_SERVER_DIR"
    PULSE_SERVER_DIR=""
  fi
}
