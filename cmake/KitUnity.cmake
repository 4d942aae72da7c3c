# Unity builds: the C++ files of a target compiled in batches, each batch one generated
# source that includes its files in turn, so that the headers and templates they share are
# compiled once per batch instead of once per file.  CI builds so (KIT_UNITY_TESTS for the
# test programs, KIT_UNITY_LIBS for the libraries that opt in with kit_unity_library); a
# developer's build compiles every file on its own unless asked otherwise.
#
# cmake/kit_unity_groups.py chooses the batches from what each file declares at file scope
# and what it looks up, so that no file can mean something else after the files before it:
# two files that both have a helper, constant, type or macro of the same name never share a
# batch, nor does a file with a name of its own and a later file that uses that name.  A
# file that fits no batch is compiled alone.  The batches are chosen again whenever one of
# the files changes.  What the scan cannot see (a name that only a macro's expansion
# declares, say) shows as a compile error in a batch source that the files alone do not
# have; the file's own names then need telling apart (see "Unity builds" in README.md).
option(KIT_UNITY_TESTS "Compile the files of each test program in batches (unity builds)" OFF)
set(KIT_UNITY_BATCH 8 CACHE STRING "Most test files compiled as one in a unity build")
option(KIT_UNITY_LIBS "Compile the files of the libraries in batches (unity builds)" OFF)
set(KIT_UNITY_LIB_BATCH 8 CACHE STRING "Most library files compiled as one in a unity build")
if(KIT_UNITY_TESTS OR KIT_UNITY_LIBS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The interpreter itself, not a launcher that looks it up on every call.
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE KIT_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${KIT_PYTHON}")
    set(KIT_PYTHON ${Python3_EXECUTABLE})
  endif()
endif()

# kit_unity_sources(<target> <batch> <out> [LIBRARY] <sources...>): the sources of <target>
# with its C++ files in unity batches, in <out>.  LIBRARY: the files are those of one
# library, which call each other's functions (see kit_unity_groups.py).
function(kit_unity_sources name batch out)
  set(mode "")
  set(what "test files")
  set(sources ${ARGN})
  if(sources)
    list(GET sources 0 first)
    if(first STREQUAL "LIBRARY")
      list(REMOVE_AT sources 0)
      set(mode --library)
      set(what "files of the library")
    endif()
  endif()
  set(cxx "")
  set(other "")
  foreach(src IN LISTS sources)
    get_filename_component(src ${src} ABSOLUTE)
    if(src MATCHES "\\.cpp$")
      list(APPEND cxx ${src})
    else()
      list(APPEND other ${src})
    endif()
  endforeach()
  list(LENGTH cxx count)
  if(count LESS 2 OR batch LESS 2)
    set(${out} ${cxx} ${other} PARENT_SCOPE)
    return()
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/kit_unity_groups.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${cxx})
  execute_process(COMMAND ${KIT_PYTHON} ${script} ${mode} ${batch} ${cxx}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kit_unity_groups.py failed for ${name}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(alone "")
  set(groups "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^\t]+)\t(.+)$" _ "${line}")
    set(group ${CMAKE_MATCH_1})
    set(src ${CMAKE_MATCH_2})
    if(group STREQUAL "-")
      list(APPEND alone ${src})
    else()
      if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(members_${group} "")
      endif()
      list(APPEND members_${group} ${src})
    endif()
  endforeach()
  # The files are included by their path from the generated source, so that the generated
  # source reads the same in every clone whose build folder sits at the same place in it.
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity)
  set(unity "")
  foreach(group IN LISTS groups)
    set(text "// ${name}: ${what} compiled as one (see cmake/KitUnity.cmake)\n")
    foreach(src IN LISTS members_${group})
      file(RELATIVE_PATH rel ${unity_dir} ${src})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${unity_dir}/batch_${group}.cpp CONTENT "${text}" @ONLY)
    list(APPEND unity ${unity_dir}/batch_${group}.cpp)
  endforeach()
  # The compiler takes an included file for a header and warns of a type of its own that
  # holds one from an anonymous namespace (two files that include such a header would break
  # the one-definition rule); the files of a batch are sources, each included once.
  if(unity)
    set_source_files_properties(${unity} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  set(${out} ${unity} ${alone} ${other} PARENT_SCOPE)
endfunction()

# kit_unity_library(<target> [BATCH <files>] [ALONE <sources...>]): with KIT_UNITY_LIBS=ON,
# the C++ files of the library <target> (an object or static library defined in this
# folder) compiled in batches of up to BATCH files (default KIT_UNITY_LIB_BATCH).  Always
# compiled on their own: the sources named by ALONE (a file whose object a check names, say),
# those with compile settings of their own (COMPILE_DEFINITIONS, COMPILE_OPTIONS,
# INCLUDE_DIRECTORIES or COMPILE_FLAGS on the file), generated ones and C files.  A static
# library's programs link whole batches: a batch's references must resolve wherever one of
# its files is linked.
function(kit_unity_library target)
  cmake_parse_arguments(arg "" "BATCH" "ALONE" ${ARGN})
  if(NOT KIT_UNITY_LIBS)
    return()
  endif()
  if(NOT arg_BATCH)
    set(arg_BATCH ${KIT_UNITY_LIB_BATCH})
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "kit_unity_library(${target}): call it in the folder that defines "
                        "the target (${dir})")
  endif()
  set(alone "")
  foreach(src IN LISTS arg_ALONE)
    get_filename_component(src ${src} ABSOLUTE)
    list(APPEND alone ${src})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  set(kept "")
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      list(APPEND kept ${src})
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    set(own "")
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FLAGS GENERATED)
      get_source_file_property(v ${path} TARGET_DIRECTORY ${target} ${p})
      if(v)
        set(own ${p})
      endif()
    endforeach()
    if(NOT own STREQUAL "GENERATED" AND EXISTS ${path})
      # The batches are chosen again when a file changes, whether it is in one or not.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    endif()
    if(path IN_LIST alone OR own OR NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
      list(APPEND kept ${path})
    else()
      list(APPEND batched ${path})
    endif()
  endforeach()
  foreach(src IN LISTS alone)
    if(NOT src IN_LIST kept)
      message(FATAL_ERROR "kit_unity_library(${target}): ALONE names ${src}, "
                          "which is not one of its sources")
    endif()
  endforeach()
  kit_unity_sources(${target} ${arg_BATCH} batched LIBRARY ${batched})
  set_property(TARGET ${target} PROPERTY SOURCES ${batched} ${kept})
endfunction()
