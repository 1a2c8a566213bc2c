# Stages and packs the default content set (run by the build, see CMakeLists.txt): copies the text
# sources of each package into STAGE, turns the scene documents into their binary form, lets ASSETS
# write the binary assets beside them (the shaders compiled with GLSLANG and SPIRV_CROSS when given),
# then packs each staged folder with KDTOOL into OUT.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "default content: '${line}' failed (${status})")
  endif()
endfunction()

file(REMOVE_RECURSE ${STAGE})
foreach(package IN LISTS PACKAGES)
  file(MAKE_DIRECTORY ${STAGE}/${package})
  # The shaders' assembly is assembled into the file table's shader cache, not shipped as it is.
  if(IS_DIRECTORY ${SOURCE}/${package})
    file(COPY ${SOURCE}/${package} DESTINATION ${STAGE} REGEX "/render/asm$" EXCLUDE)
  endif()
endforeach()

# Scene documents are kept as text; the file table holds them as .bson.
file(GLOB_RECURSE documents ${STAGE}/memfile/scenes/*.json)
foreach(document IN LISTS documents)
  string(REGEX REPLACE "\\.json$" ".bson" binary ${document})
  run(${KDTOOL} json2bson ${document} ${binary})
  file(REMOVE ${document})
endforeach()

# The shader compilers (empty when the build has none) reach the assets maker by its environment.
run(${CMAKE_COMMAND} -E env "KD_GLSLANG=${GLSLANG}" "KD_SPIRV_CROSS=${SPIRV_CROSS}" ${ASSETS} ${SOURCE} ${STAGE})

file(MAKE_DIRECTORY ${OUT})
foreach(package IN LISTS PACKAGES)
  if(package STREQUAL "memfile")
    run(${KDTOOL} memfile ${STAGE}/${package} ${OUT}/${package}.bin)
  else()
    run(${KDTOOL} pack ${STAGE}/${package} ${OUT}/${package}.bin)
  endif()
endforeach()
