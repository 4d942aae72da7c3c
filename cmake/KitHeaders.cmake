# The folder of the installation that holds the public headers, and only them: the folder
# the preprocessor searches below its installation ("incl/tarn"), the one pkg-config and the
# CMake package name, so that decimal.h or xa.h never land among the system's headers.
set(KIT_HEADER_INSTALL_DIR incl/tarn)

# kit_install_headers(<folder>): installs the public headers of the folder.
function(kit_install_headers dir)
  install(DIRECTORY ${dir}/ DESTINATION ${KIT_HEADER_INSTALL_DIR} FILES_MATCHING PATTERN "*.h")
endfunction()

# kit_header_check(<name> DIR <folder> [PREFIX <include prefix>] [LIBS <libraries...>])
# Every header of the folder must compile on its own, first thing in a translation unit, as
# C99 with -pedantic and as C++: the public headers are plain C and carry what they need.
# PREFIX is the folder part of the include line ("platform" gives #include "platform/x.h").
function(kit_header_check name)
  cmake_parse_arguments(arg "" "DIR;PREFIX" "LIBS" ${ARGN})
  file(GLOB headers CONFIGURE_DEPENDS ${arg_DIR}/*.h)
  if(NOT headers)
    return()
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/header_check_${name})
  set(c_sources "")
  set(cxx_sources "")
  foreach(h IN LISTS headers)
    get_filename_component(file ${h} NAME)
    get_filename_component(stem ${h} NAME_WE)
    if(arg_PREFIX)
      set(line "#include \"${arg_PREFIX}/${file}\"")
    else()
      set(line "#include \"${file}\"")
    endif()
    string(MAKE_C_IDENTIFIER "${name}_${stem}" id)
    set(body "${line}\nint ${id}_alone(void);\nint ${id}_alone(void) { return 0; }\n")
    file(CONFIGURE OUTPUT ${out}/${stem}.c CONTENT "${body}" @ONLY)
    file(CONFIGURE OUTPUT ${out}/${stem}.cpp CONTENT "${body}" @ONLY)
    list(APPEND c_sources ${out}/${stem}.c)
    list(APPEND cxx_sources ${out}/${stem}.cpp)
  endforeach()
  add_library(${name}_headers_c99 OBJECT ${c_sources})
  add_library(${name}_headers_cxx OBJECT ${cxx_sources})
  set_target_properties(${name}_headers_c99 PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  foreach(t ${name}_headers_c99 ${name}_headers_cxx)
    target_link_libraries(${t} PRIVATE ${arg_LIBS})
    target_compile_options(${t} PRIVATE -pedantic -Werror)
  endforeach()
  kit_compile_check(${name}_headers_c99 ${name}_headers_cxx)
endfunction()
