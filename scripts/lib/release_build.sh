# Sourced by scripts/run and scripts/package: the optimised build both use (build/release), configured
# with the distribution's build flags, as Debian builds its own programs: dpkg-buildflags with every
# hardening feature (fortified functions, the stack protector, relocations read-only and bound at
# start). Left out of them: -g and -O2, as the build's own Release optimisation takes over and the
# package is stripped, and the checkout's path (reproducible=-fixfilepath,-fixdebugpath), which would
# make every checkout's objects differ. One set of flags for both scripts, so that neither rebuilds the
# other's build.
#
# release_configure ROOT BUILD   configures BUILD from the sources in ROOT; its lines go nowhere.
release_configure() {
  local root="$1" build="$2" flags=()
  local name
  for name in CPPFLAGS CXXFLAGS LDFLAGS; do
    flags+=("$(DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath" DEB_CXXFLAGS_MAINT_STRIP="-g -O2" \
                 dpkg-buildflags --get "$name")")
  done
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKD_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=${flags[0]} ${flags[1]}" "-DCMAKE_EXE_LINKER_FLAGS=${flags[2]}" >/dev/null
}
