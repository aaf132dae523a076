# Writes OUT, the source that gives the commit the build was made from:
# the commit of the git checkout at SOURCE_DIR, or "unknown" when SOURCE_DIR
# is not the top of a checkout (a source tree without git) or git is
# missing. OUT is rewritten only when its text changes, so a build without a
# new commit recompiles nothing.
set(commit unknown)
find_program(KIV_GIT git)
if(KIV_GIT)
  execute_process(COMMAND ${KIV_GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  get_filename_component(top "${top}" REALPATH)
  get_filename_component(source "${SOURCE_DIR}" REALPATH)
  if(top_result EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${KIV_GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_result EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit ${head})
    endif()
  endif()
endif()
set(text "// Made by the build from the source tree's git checkout.\n#include \"platform/BuildCommit.h\"\n\nstd::string_view plat::BuildCommit() { return \"${commit}\"; }\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
