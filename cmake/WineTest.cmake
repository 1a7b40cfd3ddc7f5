# Test programs run under Wine through scripts/wine-run.sh: one CTest entry per program, so Wine starts
# once per program, in the build tree's own prefix with a persistent wineserver.
#
#   perimo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WINDOWS] [TIMEOUT <s>])
#
# WINDOWS gives the program the build tree's private Xvfb display.
set(PERIMO_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)

function(perimo_add_test name)
  cmake_parse_arguments(T "WINDOWS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  target_link_libraries(${name} PRIVATE perimo_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(display_flag)
  if(T_WINDOWS)
    set(display_flag --display)
  endif()
  add_test(NAME ${name}
           COMMAND ${PERIMO_WINE_RUN} --build ${CMAKE_BINARY_DIR} --arch ${PERIMO_ARCH} ${display_flag}
                   -- $<TARGET_FILE:${name}> --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
