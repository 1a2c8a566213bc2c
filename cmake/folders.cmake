# The engine's layers, bottom first. Each is one OBJECT library, kd_NAME, from every .cpp below its
# folders (a folder's main.cpp belongs to a program, not to the engine), and declares the layers below
# it that it uses, as LLVM's libraries declare their components:
#   kd_add_layer(NAME RANK n FOLDERS dir... [USES layer...])
# A layer's closure is itself and everything it uses, directly or not; kd_layer_NAME (an INTERFACE
# target) carries the closure's objects and the outside libraries, and is what a layer's tests link,
# so a call that reaches a higher layer fails to link there. RANK orders the layers for the include
# check (tests/check_layers.cmake); layers of one rank (Sound and Render) may not include each other.
set(KD_LAYERS "")
set(KD_EXTERNAL_LIBS "")

function(kd_add_layer name)
  cmake_parse_arguments(L "" "RANK" "FOLDERS;USES" ${ARGN})
  set(srcs "")
  foreach(dir IN LISTS L_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(kd_${name} OBJECT ${srcs})
  target_include_directories(kd_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set(closure ${name})
  foreach(use IN LISTS L_USES)
    if(NOT TARGET kd_${use})
      message(FATAL_ERROR "layer ${name} uses ${use}, which is not declared below it")
    endif()
    target_link_libraries(kd_${name} PUBLIC kd_${use})
    get_property(used GLOBAL PROPERTY KD_LAYER_CLOSURE_${use})
    list(APPEND closure ${used})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY KD_LAYER_CLOSURE_${name} ${closure})
  set_property(GLOBAL PROPERTY KD_LAYER_RANK_${name} ${L_RANK})
  foreach(dir IN LISTS L_FOLDERS)
    string(REGEX REPLACE "^src/" "" folder ${dir})
    set_property(GLOBAL PROPERTY KD_FOLDER_LAYER_${folder} ${name})
  endforeach()
  set(KD_LAYERS ${KD_LAYERS} ${name} PARENT_SCOPE)
endfunction()

# kd_finish_layers(): the INTERFACE targets kd_layer_NAME, once the outside libraries are known.
function(kd_finish_layers)
  foreach(name IN LISTS KD_LAYERS)
    add_library(kd_layer_${name} INTERFACE)
    get_property(closure GLOBAL PROPERTY KD_LAYER_CLOSURE_${name})
    # Bottom first, in the order the layers are declared.
    foreach(layer IN LISTS KD_LAYERS)
      if(layer IN_LIST closure)
        target_sources(kd_layer_${name} INTERFACE $<TARGET_OBJECTS:kd_${layer}>)
      endif()
    endforeach()
    target_link_libraries(kd_layer_${name} INTERFACE ${KD_EXTERNAL_LIBS})
    target_include_directories(kd_layer_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
  endforeach()
endfunction()

# kd_folder_layer(OUT folder): the layer a folder below src/ (or its tests' folder) belongs to, by its
# first component; empty for a folder outside the layers.
function(kd_folder_layer out folder)
  string(REGEX MATCH "^[^/]+" top "${folder}")
  get_property(layer GLOBAL PROPERTY KD_FOLDER_LAYER_${top})
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()
