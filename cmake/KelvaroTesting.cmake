# Helpers every test folder uses, so each kind of test is registered the same way.
find_package(GTest REQUIRED)
include(GoogleTest)

# The shared main of the unit test programs; it sets KELVARO_SOURCE_DIR for the tests unless the
# environment already has it.
add_library(kelvaro_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/unit/test_main.cpp)
target_link_libraries(kelvaro_test_main PUBLIC GTest::gtest GTest::gmock)
target_compile_definitions(kelvaro_test_main PRIVATE
  KELVARO_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")

# kelvaro_unit_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable whose cases CTest discovers one by one, labelled "unit".
function(kelvaro_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kelvaro_test_main)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
