# The layers' include arrows point downward: the SDK's core (Trovix/Core/)
# includes nothing from the gateway edition (Trovix/Gandrel/), the gateway SDK
# (Nebrik/) or the libraries built on the SDK (Kindra/, Mobrel/), and the
# store (Trovix/Core/Persistence/) includes nothing from the reader layer
# (Trovix/Core/Reader/): the layers above register their stored classes
# with the store themselves. Every file is read, every offending include
# named with its file and line.
# Usage: cmake -DSOURCE_DIR=<source dir> -P layer_includes.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# <folder scanned> <include prefix it must not name>
set(rules
  "Trovix/Core" "Trovix/Gandrel/"
  "Trovix/Core" "Nebrik/"
  "Trovix/Core" "Kindra/"
  "Trovix/Core" "Mobrel/"
  "Trovix/Core/Persistence" "Trovix/Core/Reader/")

set(violations)
list(LENGTH rules count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET rules ${i} folder)
  list(GET rules ${j} forbidden)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
    "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inl")
  if(NOT files)
    # A wrong source folder must not pass as "no includes".
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${folder}")
  endif()
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]+)[\">]")
        set(included "${CMAKE_MATCH_1}")
        string(FIND "${included}" "${forbidden}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
          list(APPEND violations "${rel}:${n}: includes ${included} (${folder}/ may not include ${forbidden})")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  # One unwrapped line per include, then the failure.
  foreach(v IN LISTS violations)
    message(NOTICE "${v}")
  endforeach()
  list(LENGTH violations n)
  message(FATAL_ERROR "${n} upward include(s)")
endif()
message(STATUS "no upward includes")
