# How programs outside the source tree find the installed kit: a pkg-config file per shared
# library and a CMake package (find_package(Velmkit CONFIG)) with one imported target each.
# Both are written from one table, filled by kit_package_library beside each library, so the
# two ways can never disagree on a library's headers or links.
#
# kit_package_library(<target> NAME <name> DESCRIPTION <text>
#                     [REQUIRES <kit library names...>]   kit libraries it links itself
#                     [SYSTEM_PC <pkg-config names...>]   outside libraries with a .pc file
#                     [SYSTEM_LIBS <-l flags...>])        outside libraries without one
# The library's file is lib<output name>.so.<version>, its SONAME lib<output name>.so.<major>
# (its export list is its ABI: a name taken out or changed moves the major number), and
# lib<output name>.so the link name; its headers install into KIT_HEADER_INSTALL_DIR.
function(kit_package_library target)
  cmake_parse_arguments(arg "" "NAME;DESCRIPTION" "REQUIRES;SYSTEM_PC;SYSTEM_LIBS" ${ARGN})
  foreach(field NAME DESCRIPTION)
    if(NOT arg_${field})
      message(FATAL_ERROR "kit_package_library(${target}): ${field} is missing")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                             SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY KIT_PACKAGE_LIBRARIES ${arg_NAME})
  set_property(GLOBAL PROPERTY KIT_PACKAGE_${arg_NAME}_TARGET ${target})
  set_property(GLOBAL PROPERTY KIT_PACKAGE_${arg_NAME}_DESCRIPTION "${arg_DESCRIPTION}")
  set_property(GLOBAL PROPERTY KIT_PACKAGE_${arg_NAME}_REQUIRES "${arg_REQUIRES}")
  set_property(GLOBAL PROPERTY KIT_PACKAGE_${arg_NAME}_SYSTEM_PC "${arg_SYSTEM_PC}")
  set_property(GLOBAL PROPERTY KIT_PACKAGE_${arg_NAME}_SYSTEM_LIBS "${arg_SYSTEM_LIBS}")
endfunction()

# Writes the files of every library in the table and installs them: lib/pkgconfig/<name>.pc,
# lib/cmake/Velmkit/VelmkitConfig.cmake and its version file.  Both locate the installation
# from where they lie, so an installed tree can be moved.
function(kit_package_finish)
  include(CMakePackageConfigHelpers)
  get_property(names GLOBAL PROPERTY KIT_PACKAGE_LIBRARIES)
  set(out ${CMAKE_BINARY_DIR}/package)
  set(config "# Imported targets of the installed kit, one per shared library:\n")
  string(APPEND config "#   ")
  foreach(name IN LISTS names)
    string(APPEND config " Velmkit::${name}")
  endforeach()
  string(APPEND config "\n# written by the kit's build; the installation is found from this file's place.\n")
  string(APPEND config "get_filename_component(_velmkit_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)\n")
  string(APPEND config "include(CMakeFindDependencyMacro)\nfind_dependency(Threads)\n")
  # Targets first, links after, so that a library may name one defined later in the table.
  foreach(name IN LISTS names)
    get_property(target GLOBAL PROPERTY KIT_PACKAGE_${name}_TARGET)
    get_target_property(file_stem ${target} OUTPUT_NAME)
    if(NOT file_stem)
      set(file_stem ${target})
    endif()
    set(file lib${file_stem}.so.${PROJECT_VERSION})
    set(soname lib${file_stem}.so.${PROJECT_VERSION_MAJOR})
    string(APPEND config
      "if(NOT TARGET Velmkit::${name})\n"
      "  add_library(Velmkit::${name} SHARED IMPORTED)\n"
      "  set_target_properties(Velmkit::${name} PROPERTIES\n"
      "    IMPORTED_LOCATION \"\${_velmkit_prefix}/lib/${file}\"\n"
      "    IMPORTED_SONAME ${soname}\n"
      "    INTERFACE_INCLUDE_DIRECTORIES \"\${_velmkit_prefix}/${KIT_HEADER_INSTALL_DIR}\")\n"
      "endif()\n")
    set(KIT_PC_FILE_${name} ${file_stem})
  endforeach()
  foreach(name IN LISTS names)
    get_property(requires GLOBAL PROPERTY KIT_PACKAGE_${name}_REQUIRES)
    get_property(system_pc GLOBAL PROPERTY KIT_PACKAGE_${name}_SYSTEM_PC)
    get_property(system_libs GLOBAL PROPERTY KIT_PACKAGE_${name}_SYSTEM_LIBS)
    get_property(description GLOBAL PROPERTY KIT_PACKAGE_${name}_DESCRIPTION)
    # The kit's own libraries are linked by the library itself: the program's link needs
    # them only to resolve that library, which the imported target's dependent list gives.
    set(dependents "")
    foreach(r IN LISTS requires)
      list(APPEND dependents "Velmkit::${r}")
    endforeach()
    if(dependents)
      list(JOIN dependents ";" dep_text)
      string(APPEND config
        "set_target_properties(Velmkit::${name} PROPERTIES IMPORTED_LINK_DEPENDENT_LIBRARIES \"${dep_text}\")\n")
    endif()
    # pkg-config: the kit's libraries and the outside ones with a .pc file go to
    # Requires.private, the rest to Libs.private (needed only for a static link).
    list(JOIN requires " " req_text)
    list(JOIN system_pc " " sys_pc_text)
    set(all_requires "${req_text} ${sys_pc_text}")
    string(STRIP "${all_requires}" all_requires)
    list(JOIN system_libs " " sys_libs_text)
    set(pc "# Installed under a private prefix (not in the system's library folders), the kit's\n")
    string(APPEND pc "# libraries are found at run time only through a run path given at the link, e.g.\n")
    string(APPEND pc "# -Wl,-rpath,\$(pkg-config --variable=libdir ${name}), or through LD_LIBRARY_PATH.\n")
    string(APPEND pc "prefix=\${pcfiledir}/../..\n")
    string(APPEND pc "libdir=\${prefix}/lib\nincludedir=\${prefix}/${KIT_HEADER_INSTALL_DIR}\n\n")
    string(APPEND pc "Name: ${name}\nDescription: ${description}\nVersion: ${PROJECT_VERSION}\n")
    string(APPEND pc "Cflags: -I\${includedir}\nLibs: -L\${libdir} -l${KIT_PC_FILE_${name}}\n")
    if(all_requires)
      string(APPEND pc "Requires.private: ${all_requires}\n")
    endif()
    if(sys_libs_text)
      string(APPEND pc "Libs.private: ${sys_libs_text}\n")
    endif()
    file(CONFIGURE OUTPUT ${out}/pkgconfig/${name}.pc CONTENT "${pc}" @ONLY)
    install(FILES ${out}/pkgconfig/${name}.pc DESTINATION lib/pkgconfig)
  endforeach()
  string(APPEND config "unset(_velmkit_prefix)\n")
  file(CONFIGURE OUTPUT ${out}/cmake/VelmkitConfig.cmake CONTENT "${config}" @ONLY)
  write_basic_package_version_file(${out}/cmake/VelmkitConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${out}/cmake/VelmkitConfig.cmake ${out}/cmake/VelmkitConfigVersion.cmake
          DESTINATION lib/cmake/Velmkit)
endfunction()
