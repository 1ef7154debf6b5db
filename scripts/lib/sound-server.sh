# shellcheck shell=bash
# The private sound server the end-to-end tests record from, either of the two a Linux desktop runs:
# QUORVEL_SOUND_SERVER=pulse (the default: pulse-server.sh) or pipewire (pipewire-server.sh,
# reached through its PulseAudio socket, as ALSA's pulse plug-in reaches it on a desktop).
#
# Source it, then:
#   sound_server_start     # starts the chosen server and exports what clients need
#   sound_server_stop      # stops it by its process ids and removes its folder
#   sound_server_restart   # from a test: starts the server again after it was killed
# Both servers keep the id of the process a test kills as a crash in
# $QUORVEL_SOUND_SERVER_DIR/server.pid.

_sound_server_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=pulse-server.sh
source "$_sound_server_here/pulse-server.sh"
# shellcheck source=pipewire-server.sh
source "$_sound_server_here/pipewire-server.sh"

_sound_server_kind() {
  case "${QUORVEL_SOUND_SERVER:-pulse}" in
    pulse | pipewire) echo "${QUORVEL_SOUND_SERVER:-pulse}" ;;
    *) echo "QUORVEL_SOUND_SERVER must be pulse or pipewire, not '$QUORVEL_SOUND_SERVER'" >&2
       return 1 ;;
  esac
}

sound_server_start() {
  local kind
  kind="$(_sound_server_kind)" || return 1
  "${kind}_server_start"
}

sound_server_restart() {
  local kind
  kind="$(_sound_server_kind)" || return 1
  "${kind}_server_restart"
}

sound_server_stop() {
  local kind
  kind="$(_sound_server_kind)" || return 1
  "${kind}_server_stop"
}
