# What `cmake --install` takes from the build. Installing builds nothing itself
# (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY): the target `installable` builds every file it takes (scripts/run
# and scripts/package build it), and a build that lacks one of them stops the install before it copies
# anything, naming what is missing and the command that builds it, rather than halfway with a
# half-installed prefix. Included before any install rule, so that its check runs first.
#   kd_installable(FILE...)   files of the build that an install rule takes (generator expressions allowed)
#   kd_finish_installable()   once every rule is declared: writes the check
add_custom_target(installable)
install(SCRIPT ${CMAKE_BINARY_DIR}/installable_check.cmake)

function(kd_installable)
  set_property(GLOBAL APPEND PROPERTY KD_INSTALLABLE_FILES ${ARGN})
endfunction()

function(kd_finish_installable)
  get_property(files GLOBAL PROPERTY KD_INSTALLABLE_FILES)
  set(KD_INSTALLABLE_FILES "")
  foreach(file IN LISTS files)
    string(APPEND KD_INSTALLABLE_FILES "\n    \"${file}\"")
  endforeach()
  set(KD_INSTALLABLE_BUILD ${CMAKE_BINARY_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/installable_check.cmake.in ${CMAKE_BINARY_DIR}/installable_check.cmake.in
                 @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installable_check.cmake INPUT ${CMAKE_BINARY_DIR}/installable_check.cmake.in)
endfunction()
