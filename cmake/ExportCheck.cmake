# A test that the DLL of `target` exports NAMES, undecorated, and nothing else.
#   perimo_add_export_test(<test name> <target> NAMES <name>...)
include_guard(GLOBAL)

if(PERIMO_ARCH STREQUAL "win32")
  set(PERIMO_OBJDUMP i686-w64-mingw32-objdump)
else()
  set(PERIMO_OBJDUMP x86_64-w64-mingw32-objdump)
endif()

function(perimo_add_export_test name target)
  cmake_parse_arguments(P "" "" "NAMES" ${ARGN})
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_exports.sh ${PERIMO_OBJDUMP}
                                $<TARGET_FILE:${target}> ${P_NAMES})
endfunction()
