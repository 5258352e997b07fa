# Helpers every test folder uses, so each kind of test is registered the same way.
find_package(GTest REQUIRED)
include(GoogleTest)

# kelvaro_unit_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases CTest discovers one by one, labelled "unit".
function(kelvaro_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS unit
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60)
  # The environment is set by a script CTest reads after the discovered tests: passed through
  # gtest_discover_tests' PROPERTIES, a value with ";" is split and only its first part kept.
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT "
    "[==[KELVARO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KELVARO_TESTDATA_DIR=${KELVARO_TESTDATA_DIR}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()
