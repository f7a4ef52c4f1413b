# Checks every #include under SOURCE_DIR against the table of libraries that
# src/CMakeLists.txt writes (TABLE): a source may include the headers of its
# own library and of the libraries beneath it, and nothing else. A file that
# belongs to no library, and an outside header used outside the one library
# that wraps it, fail the check as well. Quoted and angle-bracket includes are
# both resolved against src/, so neither spelling reaches past the table; an
# include the check cannot resolve by reading it (a macro, #include_next) is
# refused.
#
#   cmake -DSOURCE_DIR=<src> -DTABLE=<build>/src/layers.cmake -P check_includes.cmake
#
# Exits with an error listing every offending include.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR OR NOT TABLE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DTABLE=<layers.cmake> -P check_includes.cmake")
endif()
set(layers "")
include(${TABLE})
get_filename_component(root ${SOURCE_DIR} ABSOLUTE)

# Which library each file belongs to: the named top-level modules first, then
# the folders; a folder library holds only the files directly in it.
file(GLOB_RECURSE all_files RELATIVE ${root} ${root}/*.cpp ${root}/*.hpp)
foreach(file ${all_files})
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(module ${file} NAME_WE)
  set(owner "")
  foreach(layer ${layers})
    if(dir STREQUAL "" AND module IN_LIST ${layer}_files)
      set(owner ${layer})
      break()
    endif()
  endforeach()
  if(NOT owner)
    foreach(layer ${layers})
      if(NOT "${${layer}_dir}" STREQUAL "" AND dir STREQUAL "${${layer}_dir}")
        set(owner ${layer})
        break()
      endif()
    endforeach()
  endif()
  set(owner_of_${file} ${owner})
endforeach()

set(faults "")
foreach(file ${all_files})
  set(layer ${owner_of_${file}})
  if(NOT layer)
    list(APPEND faults "${file} belongs to no library (add its folder to src/CMakeLists.txt)")
    continue()
  endif()
  get_filename_component(dir ${root}/${file} DIRECTORY)
  file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    # A quoted name is found as the compiler finds it: beside the including
    # file, then from the top of src/ (every library's include folder). An
    # angle-bracket name skips the including file's folder, but the top of
    # src/ is on the search path all the same, so <runo.hpp> or
    # <platform/screen/console.hpp> reach the same headers as their quoted
    # spellings and are held to the same table.
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      set(shown "\"${name}\"")
      set(bases ${dir} ${root})
    elseif(line MATCHES "include[ \t]*<([^>]+)>")
      set(name ${CMAKE_MATCH_1})
      set(shown "<${name}>")
      set(bases ${root})
    else()
      # A header named through a macro, or found by #include_next, cannot be
      # checked here: refused.
      string(STRIP "${line}" shown)
      list(APPEND faults "${file} (${layer}) has \"${shown}\", which names no header the check can read")
      continue()
    endif()
    set(target "")
    foreach(base ${bases})
      get_filename_component(candidate ${base}/${name} ABSOLUTE)
      if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        file(RELATIVE_PATH target ${root} ${candidate})
        break()
      endif()
    endforeach()
    if(target STREQUAL "")
      # Not a header of ours: a system or outside library header, allowed
      # except where one library alone may wrap it.
      get_filename_component(header ${name} NAME)
      if(DEFINED confined_${header} AND NOT layer STREQUAL "${confined_${header}}")
        list(APPEND faults
          "${file} (${layer}) includes ${shown}, which only ${confined_${header}} may use")
      endif()
      continue()
    endif()
    set(target_layer ${owner_of_${target}})
    if(target MATCHES "^\\.\\./" OR NOT target_layer)
      list(APPEND faults "${file} (${layer}) includes ${shown}, which is outside every library")
    elseif(NOT target_layer IN_LIST ${layer}_allowed)
      list(APPEND faults
        "${file} (${layer}) includes ${shown} of ${target_layer}, which ${layer} does not link")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "Includes that break the layers:\n  ${report}")
endif()
