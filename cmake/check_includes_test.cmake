# Shows that the include check refuses what it must: copies src/ to WORK_DIR,
# checks the copy as it is (must pass), then adds one forbidden include at a
# time and checks again (must fail, naming the file and the include), and
# one allowed include at a time (must pass).
#
#   cmake -DSOURCE_DIR=<src> -DTABLE=<layers.cmake> -DWORK_DIR=<scratch> -P check_includes_test.cmake
cmake_minimum_required(VERSION 3.20)
set(checker ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR})

function(run_check result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DTABLE=${TABLE} -P ${checker}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")
run_check(result output)
if(NOT result EQUAL 0)
  list(APPEND failures "the unchanged tree was refused:\n${output}")
endif()

# file | line to add | text the report must hold
set(cases
  "platform/screen/screen.cpp|#include \"runo.hpp\"|platform/screen/screen.cpp (quill_screen) includes \"runo.hpp\" of quill_app"
  "platform/screen/screen.cpp|#include \"platform/terminal/curses_port.hpp\"|includes \"platform/terminal/curses_port.hpp\" of quill_terminal"
  "platform/screen/screen.cpp|#include \"platform/storage/record_db.hpp\"|includes \"platform/storage/record_db.hpp\" of quill_storage"
  "platform/storage/output_file.hpp|#include \"platform/screen/console.hpp\"|includes \"platform/screen/console.hpp\" of quill_screen"
  "platform/keys/key_decoder.cpp|#include \"../screen/screen.hpp\"|includes \"../screen/screen.hpp\" of quill_screen"
  "platform/base/fatal.cpp|#include \"platform/keys/keyboard.hpp\"|includes \"platform/keys/keyboard.hpp\" of quill_keys"
  "tools/status.cpp|#include \"lineinp.hpp\"|includes \"lineinp.hpp\" of quill_toolkit"
  "lineinp.cpp|#include \"runo.hpp\"|lineinp.cpp (quill_toolkit) includes \"runo.hpp\" of quill_app"
  "runo.cpp|#include \"platform/terminal/terminal.hpp\"|includes \"platform/terminal/terminal.hpp\" of quill_terminal"
  "platform/editor/editor_view.cpp|#include <curses.h>|includes <curses.h>, which only quill_terminal may use"
  "note_store.cpp|#include <sqlite3.h>|includes <sqlite3.h>, which only quill_storage may use"
  # Angle brackets reach src/ as quotes do (src/ is every library's include
  # folder), so they are held to the same table.
  "platform/storage/record_db.cpp|#include <platform/screen/console.hpp>|platform/storage/record_db.cpp (quill_storage) includes <platform/screen/console.hpp> of quill_screen"
  "platform/storage/record_db.cpp|#include <note_store.hpp>|includes <note_store.hpp> of quill_notes, which quill_storage does not link"
  "note_store.cpp|#include <runo.hpp>|note_store.cpp (quill_notes) includes <runo.hpp> of quill_app"
  "platform/editor/editor_view.cpp|#include <ncursesw/curses.h>|includes <ncursesw/curses.h>, which only quill_terminal may use"
  "platform/base/fatal.hpp|#  include <platform/storage/../screen/screen.hpp>|includes <platform/storage/../screen/screen.hpp> of quill_screen"
  # A header the check cannot read off the line is refused, not let through.
  "platform/storage/record_db.cpp|#include QUILL_HEADER|has \"#include QUILL_HEADER\", which names no header the check can read")

# Includes the table allows, in either spelling: the check must pass them.
set(allowed_cases
  "platform/storage/record_db.cpp|#include <platform/base/fatal.hpp>"
  "platform/storage/record_db.cpp|#include <string_view>"
  "note_commands.cpp|#include <platform/storage/record_db.hpp>"
  "platform/terminal/curses_port.cpp|#include <curses.h>")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  file(READ ${WORK_DIR}/${file} original)
  file(WRITE ${WORK_DIR}/${file} "${original}${line}\n")
  run_check(result output)
  file(WRITE ${WORK_DIR}/${file} "${original}")
  if(result EQUAL 0)
    list(APPEND failures "${file} + ${line}: accepted")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${file} + ${line}: refused without \"${expected}\":\n${output}")
    endif()
  endif()
endforeach()

foreach(case ${allowed_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(READ ${WORK_DIR}/${file} original)
  file(WRITE ${WORK_DIR}/${file} "${original}${line}\n")
  run_check(result output)
  file(WRITE ${WORK_DIR}/${file} "${original}")
  if(NOT result EQUAL 0)
    list(APPEND failures "${file} + ${line}: refused, though the table allows it:\n${output}")
  endif()
endforeach()

# A source in a folder no library owns is refused too.
file(MAKE_DIRECTORY ${WORK_DIR}/platform/stray)
file(WRITE ${WORK_DIR}/platform/stray/stray.cpp "int stray;\n")
run_check(result output)
string(FIND "${output}" "platform/stray/stray.cpp belongs to no library" at)
if(result EQUAL 0 OR at EQUAL -1)
  list(APPEND failures "a source outside every library was not refused:\n${output}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
