# Compiler settings shared by every component.
option(KIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KIT_TSAN "Build with ThreadSanitizer" OFF)
option(KIT_WERROR "Treat warnings as errors" OFF)
if(KIT_SANITIZE AND KIT_TSAN)
  message(FATAL_ERROR "KIT_SANITIZE and KIT_TSAN cannot be combined")
endif()

set(CMAKE_C_STANDARD 11)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Line tables are all a sanitizer report needs to name files and lines; full debug info costs
# the checked builds about a quarter of their compile time.
option(KIT_LINE_TABLES "Compile RelWithDebInfo with line tables only (-g1)" OFF)
if(KIT_LINE_TABLES)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# The checked builds (sanitizers) compile the kit at -Og: the sanitizers find the same faults
# there, and with ASan and UBSan a library source compiles in about half the time it takes at
# -O1 (a third of that at -O2), to code about as small.  The object libraries that a
# local-name or exit check reads compile at -O1 (kit_checked_objects): -Og keeps small
# file-local functions, and the static inline ones of the system headers, out of line, where
# those checks would see them in one build and not in another.
if(KIT_SANITIZE OR KIT_TSAN)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-O[123s]( |$)" "\\1-Og\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# kit_checked_objects(<object library>...): libraries whose objects a check reads; in the
# checked builds they compile at -O1, as every build but those compiles them at -O1 or -O2.
function(kit_checked_objects)
  if(KIT_SANITIZE OR KIT_TSAN)
    foreach(lib IN LISTS ARGN)
      target_compile_options(${lib} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
    endforeach()
  endif()
endfunction()

add_compile_options(-Wall -Wextra)
# GCC 12's flow analysis at -O3 reports std::string insertions as overlapping copies, inlined
# bounded string copies as truncating and reads of output arguments it cannot follow as
# uninitialised, in code that does none of these (compiler faults reported against that
# version).  The optimised benchmark builds take those checks out; every other build, the
# checked ones included, keeps them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND
   CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-Wno-restrict -Wno-stringop-overread -Wno-stringop-truncation
                      -Wno-maybe-uninitialized)
endif()
if(KIT_WERROR)
  add_compile_options(-Werror)
endif()
if(KIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Programs link at fixed addresses: a test program with the sanitizers' descriptors carries
  # some 400,000 relocations that a position-independent one applies on every start, about a
  # quarter of the processor time of a short test.  The libraries stay position-independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(KIT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Programs and libraries link with lld where it is installed (./dev installs it), one thread
# each (the build runs links side by side): the largest test program links in a third of the
# processor time the default linker takes, a checked build's some 450 links in all.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld;LINKER:--threads=1" KIT_HAS_LLD)
if(KIT_HAS_LLD)
  add_link_options(-fuse-ld=lld LINKER:--threads=1)
endif()

# The build tree is laid out as an installation: programs in bin/, libraries in lib/,
# data in the kit's data folders.  Programs find the libraries through $ORIGIN.
set(KIT_STAGE_DIR ${CMAKE_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KIT_STAGE_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KIT_STAGE_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${KIT_STAGE_DIR}/lib/static)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib;$ORIGIN")
set(KIT_DATA_DIRS lvx msg etc)
foreach(d IN LISTS KIT_DATA_DIRS)
  file(MAKE_DIRECTORY ${KIT_STAGE_DIR}/${d})
endforeach()

# Compiles go through ccache where it is installed.  The tests' precompiled header needs the
# two sloppiness settings, or ccache would compile every test file uncached.  In its depend
# mode ccache finds a compile's inputs in the dependency file the compiler writes (-MD)
# instead of running the preprocessor first: on a miss that run cost 5 to 13 % of the
# compile, and a cold build misses every time.  Each compile hashes every file it read, the
# tests' precompiled header (some 100 MB) among them: with the inode cache a file's hash is
# kept by its inode, size and time and taken from there by the next compile that reads it
# (0.2 s of processor time less for each test file, hit or miss).  The settings go through
# env(1), which starts in a tenth of the time `cmake -E env` takes.
find_program(KIT_CCACHE ccache)
find_program(KIT_ENV env)
if(KIT_CCACHE AND KIT_ENV)
  set(kit_launcher ${KIT_ENV}
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_DEPEND=1 CCACHE_INODECACHE=true ${KIT_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${kit_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${kit_launcher})
endif()

# kit_build_tool(<target>...): programs that the build runs to write its data files.  They
# are not part of the kit and no test runs them, so they are compiled without the sanitizers
# (and run at full speed in a sanitized build).
function(kit_build_tool)
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE -fno-sanitize=all)
    target_link_options(${t} PRIVATE -fno-sanitize=all)
  endforeach()
endfunction()

# kit_compile_check(<target>...): targets that exist only to be compiled (each public header
# alone, say).  The ThreadSanitizer build would repeat what the other builds check, so there
# they are left out of the default build.
function(kit_compile_check)
  if(KIT_TSAN)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
