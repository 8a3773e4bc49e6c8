# Sources are collected per top-level folder so that adding a class pair never
# needs an edit here. CONFIGURE_DEPENDS makes the build notice new files.
function(trovix_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  if(NOT result)
    # A library whose classes come in a later step still builds and links.
    set(placeholder ${PROJECT_BINARY_DIR}/placeholders/${out}.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "// No classes yet.\n")
    endif()
    set(result ${placeholder})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
