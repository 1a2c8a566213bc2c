# cmake -DBUILD=DIR -DPREFIX=DIR -P install_scratch.cmake: installs the build into PREFIX afresh, as a
# user's `cmake --install BUILD --prefix PREFIX` does; its own lines are left out unless it fails.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${PREFIX} failed (${status}):\n${out}${err}")
endif()
