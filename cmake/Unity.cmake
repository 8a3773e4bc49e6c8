# Unity batches: with TROVIX_UNITY_BUILD on, the libraries and the test
# executables compile their sources in batches of about
# TROVIX_UNITY_BATCH_SIZE files, one translation unit a batch, so that the
# standard and platform headers every file includes are read once a batch
# instead of once a file. The scripts that build the whole tree
# (scripts/test.sh, check-sanitizers.sh, check-tsan.sh) turn it on; a
# developer's own build folder keeps one unit per file unless it asks.
#
# The files of one directory take the batches in turn, so that the split
# implementation files of one class land in different batches: they are the
# ones that name their file-local helpers alike. A file that still cannot
# share a batch is listed in cmake/UnityExclusions.cmake with the reason, and
# compiles on its own.
option(TROVIX_UNITY_BUILD "Compile the libraries and tests in unity batches" OFF)
set(TROVIX_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

include(${CMAKE_CURRENT_LIST_DIR}/UnityExclusions.cmake)

function(trovix_unity target)
  if(NOT TROVIX_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(members)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE absolute)
      list(APPEND members ${absolute})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  # Within a directory the files take the batches in turn, from a starting
  # batch of the directory's own; an excluded file keeps its turn. A file
  # added or excluded moves only the files after it in its own directory.
  list(SORT members)
  math(EXPR batches "(${count} + ${TROVIX_UNITY_BATCH_SIZE} - 1) / ${TROVIX_UNITY_BATCH_SIZE}")
  math(EXPR last "${batches} - 1")
  foreach(batch RANGE ${last})
    set(batch_${batch})
  endforeach()
  set(directory "")
  foreach(source IN LISTS members)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH parent)
    if(NOT parent STREQUAL directory)
      set(directory "${parent}")
      string(SHA1 digest "${parent}")
      string(SUBSTRING "${digest}" 0 6 digest)
      math(EXPR turn "0x${digest} % ${batches}")
    endif()
    # A source with definitions or options of its own compiles alone.
    get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(NOT relative IN_LIST TROVIX_UNITY_EXCLUDED AND NOT definitions AND NOT options)
      list(APPEND batch_${turn} ${relative})
    endif()
    math(EXPR turn "(${turn} + 1) % ${batches}")
  endforeach()
  # Each batch is a source of the build folder that includes its members by
  # their path in the checkout, found through the checkout's include
  # directory, so that __FILE__ and the compile line are the same in every
  # clone and a fresh clone finds the batch in the compiler cache (CMake's own
  # unity files name their members by absolute path). The members stay in the
  # target as headers: edited, they rebuild their batch through its
  # dependencies.
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/Unity/${target})
  foreach(batch RANGE ${last})
    list(LENGTH batch_${batch} size)
    if(size EQUAL 0)
      continue()
    endif()
    set(content "/* unity batch ${batch} of ${target}: see cmake/Unity.cmake */\n")
    foreach(relative IN LISTS batch_${batch})
      string(APPEND content "#include \"${relative}\"\n")
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${relative} TARGET_DIRECTORY ${target}
        PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    set(file ${unity_dir}/unity_batch${batch}.cpp)
    set(existing "")
    if(EXISTS ${file})
      file(READ ${file} existing)
    endif()
    if(NOT existing STREQUAL content)
      file(WRITE ${file} "${content}")
    endif()
    target_sources(${target} PRIVATE ${file})
  endforeach()
  # g++ takes a source included into a batch for a header, and warns of every
  # class of its anonymous namespace used as a base or member there.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
