# Each test program's cases are run by ctest a group at a time: one ctest test per test suite
# (the class or parameterised suite of GoogleTest), named PREFIX<suite>, so a program starts once
# per suite instead of once per case. Starting a sanitizer-built program costs more than most of
# its cases take; the cases of one suite also share their fixtures. The suites are read from the
# program itself when ctest starts, as GoogleTest's own discovery does.
#
#   qi_add_test_groups(TARGET PREFIX ENVIRONMENT)
set(QI_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroupsList.cmake)

function(qi_add_test_groups target prefix environment)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QI_GROUP_EXE \"$<TARGET_FILE:${target}>\")
set(QI_GROUP_PREFIX \"${prefix}\")
set(QI_GROUP_ENVIRONMENT \"${environment}\")
set(QI_GROUP_CMAKE \"${CMAKE_COMMAND}\")
set(QI_GROUP_WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
include(\"${QI_TEST_GROUPS_SCRIPT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
