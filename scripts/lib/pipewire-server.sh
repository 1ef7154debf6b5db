# shellcheck shell=bash
# A private PipeWire stack with no sound card, for the end-to-end tests: `pipewire` and
# `wireplumber` in a D-Bus session of their own (dbus-run-session), `pipewire-pulse` for the
# PulseAudio clients, and a null sink "quorvel" whose monitor is the default source, so the
# program's default input (ALSA's pulse plug-in) hears whatever is played into the sink. Every
# runtime, configuration and state path lies in one temporary folder, and HOME points there too,
# so nothing reaches or changes a desktop's own PipeWire.
#
# Source it, then:
#   pipewire_server_start   # exports PULSE_SERVER, HOME, XDG_*; returns when the sink is the default
#   pipewire_server_stop    # kills the processes by their ids and removes the folder
# Callers put pipewire_server_stop in an EXIT trap so a failing run stops it too.
#
# The process a test kills as a crashed server (its pid in $QUORVEL_SOUND_SERVER_DIR/server.pid) is
# pipewire-pulse: it holds the socket the program talks to, as the PulseAudio daemon does.
# `pipewire_server_restart` starts it again on the same socket; the sink lives in the pipewire
# process and stays, and so does the default source, which wireplumber keeps.

pipewire_server_start() {
  PIPEWIRE_SERVER_DIR="$(mktemp -d /tmp/quorvel-pipewire.XXXXXX)"
  local d="$PIPEWIRE_SERVER_DIR"
  mkdir -p "$d/run" "$d/home/.config/pipewire/pipewire.conf.d" "$d/state" "$d/cache"
  chmod 700 "$d/run"
  export PIPEWIRE_SERVER_DIR
  export QUORVEL_SOUND_SERVER=pipewire QUORVEL_SOUND_SERVER_DIR="$d"
  export HOME="$d/home"
  export XDG_RUNTIME_DIR="$d/run"
  export XDG_CONFIG_HOME="$d/home/.config"
  export XDG_STATE_HOME="$d/state"
  export XDG_CACHE_HOME="$d/cache"
  # What a PulseAudio server script may have left in the environment must not steer the clients.
  unset PULSE_STATE_PATH PIPEWIRE_REMOTE
  export PULSE_RUNTIME_PATH="$d/run/pulse"
  export PULSE_SERVER="unix:$d/run/pulse/native"
  export PULSE_COOKIE="$d/cookie"
  printf 'enable-memfd = no\nautospawn = no\n' >"$d/client.conf"
  export PULSE_CLIENTCONFIG="$d/client.conf"
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
  # The sink belongs to the pipewire process, so it outlives a killed pipewire-pulse. With no sound
  # card, the sink's timer drives the graph; its cycle is held at 4096 samples (85 ms at 48000 Hz):
  # on this shared 2-core machine under other builds' load, shorter cycles are now and then
  # missed whole, and the sound of a missed cycle is lost in the sink for every client (two
  # recorders of the monitor, one through ALSA's pulse plug-in, lose the same stretch). A client
  # asking for less latency does not shorten it.
  cat >"$d/home/.config/pipewire/pipewire.conf.d/quorvel.conf" <<'EOF'
context.properties = {
  default.clock.quantum     = 4096
  default.clock.min-quantum = 4096
  default.clock.max-quantum = 4096
}
context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = "quorvel"
      node.description = "Quorvel"
      media.class      = "Audio/Sink"
      audio.position   = [ FL FR ]
    }
  }
]
EOF

  # The session's shell waits for both daemons; when they end, dbus-run-session ends its bus.
  dbus-run-session -- bash -c '
    d="$1"
    echo "$DBUS_SESSION_BUS_ADDRESS" >"$d/bus"
    pipewire >>"$d/pipewire.log" 2>&1 &
    echo $! >"$d/pipewire.pid"
    for i in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
    wireplumber >>"$d/wireplumber.log" 2>&1 &
    echo $! >"$d/wireplumber.pid"
    wait' _ "$d" >>"$d/session.log" 2>&1 &
  PIPEWIRE_SESSION_PID=$!
  export PIPEWIRE_SESSION_PID
  local _
  for _ in $(seq 100); do
    [ -S "$d/run/pipewire-0" ] && [ -s "$d/wireplumber.pid" ] && break
    kill -0 "$PIPEWIRE_SESSION_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -S "$d/run/pipewire-0" ]; then
    echo "PipeWire did not start:" >&2
    cat "$d"/*.log >&2
    return 1
  fi
  pipewire_server_launch || return 1
  # The default source is the sink's monitor; wireplumber takes the choice a moment later.
  for _ in $(seq 100); do
    if pactl list short sinks 2>/dev/null | grep -q $'\tquorvel\t'; then
      pactl set-default-sink quorvel && pactl set-default-source quorvel.monitor
      [ "$(pactl get-default-source 2>/dev/null)" = quorvel.monitor ] && {
        echo "PipeWire ready (pipewire-pulse pid $(cat "$d/server.pid"), $PULSE_SERVER)"
        return 0
      }
    fi
    sleep 0.05
  done
  echo "PipeWire: the sink quorvel did not become the default:" >&2
  pactl list short sinks >&2 || true
  cat "$d"/*.log >&2
  return 1
}

# Starts pipewire-pulse in $PIPEWIRE_SERVER_DIR and waits until it answers. Its process outlives the
# calling shell (a test restarts it from a shell of its own).
pipewire_server_launch() {
  local d="$PIPEWIRE_SERVER_DIR"
  DBUS_SESSION_BUS_ADDRESS="$(cat "$d/bus")" pipewire-pulse >>"$d/server.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$d/server.pid"
  local _
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "pipewire-pulse did not start:" >&2
  cat "$d/server.log" >&2
  return 1
}

# From a process that has the variables of pipewire_server_start: starts pipewire-pulse again
# after it was killed.
pipewire_server_restart() {
  [ -n "${PIPEWIRE_SERVER_DIR:-}" ] && [ -s "$PIPEWIRE_SERVER_DIR/bus" ] || {
    echo "pipewire_server_restart: no server folder (PIPEWIRE_SERVER_DIR)" >&2
    return 1
  }
  pipewire_server_launch
}

pipewire_server_stop() {
  local d="${PIPEWIRE_SERVER_DIR:-}" name pid
  if [ -n "$d" ]; then
    # pipewire-pulse may be a restarted one, no child of this shell: every pid is in the folder.
    for name in server wireplumber pipewire; do
      [ -s "$d/$name.pid" ] || continue
      pid="$(cat "$d/$name.pid")"
      kill "$pid" 2>/dev/null || continue
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      ! kill -0 "$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    done
  fi
  if [ -n "${PIPEWIRE_SESSION_PID:-}" ]; then
    wait "$PIPEWIRE_SESSION_PID" 2>/dev/null || true
    PIPEWIRE_SESSION_PID=""
  fi
  if [ -n "$d" ]; then
    rm -rf "$d"
    PIPEWIRE_SERVER_DIR=""
  fi
}
