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
    ENVIRONMENT "KELVARO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KELVARO_TESTDATA_DIR=${KELVARO_TESTDATA_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
