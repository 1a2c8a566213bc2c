# Sourced by scripts/run and scripts/test: one command at a time in a build folder of this checkout.
# Two builds in one folder at once race (a CMake regeneration fails, ninja's log is lost and the next
# build starts over), so the second waits for the first to let go, and says so on standard error.
#
# build_lock FOLDER WHO   takes the lock of FOLDER (the file FOLDER.lock beside it), waiting while
#                         another command holds it; WHO (run, test) names the caller.
# build_unlock FOLDER     lets it go; the end of the shell does too.
#
# The commands run meanwhile inherit the lock's descriptor: let it go before handing the shell over
# to a program that outlives the build.
declare -gA build_lock_fds=()

build_lock() {
  local folder="$1" who="$2" fd holder
  mkdir -p "$(dirname "$folder")"
  exec {fd}>>"$folder.lock"
  if ! flock -n "$fd"; then
    holder="$(cat "$folder.lock" 2>/dev/null || true)"
    echo "$who: ${holder:-another command} is using $folder in this checkout; waiting for it to end" >&2
    flock "$fd"
  fi
  # Who holds it, for the message of the next one to come.
  echo "scripts/$who (process $$)" >"$folder.lock"
  build_lock_fds["$folder"]="$fd"
}

build_unlock() {
  local fd="${build_lock_fds[$1]-}"
  [ -n "$fd" ] || return 0
  : >"$1.lock"
  exec {fd}>&-
  unset 'build_lock_fds[$1]'
}
