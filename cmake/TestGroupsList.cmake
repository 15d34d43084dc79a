# Run by ctest as it starts (see TestGroups.cmake): lists the suites of QI_GROUP_EXE and adds a
# test for each. A program that is missing or cannot list its cases becomes one failing test that
# shows why.
if(NOT EXISTS "${QI_GROUP_EXE}")
  add_test("${QI_GROUP_PREFIX}not_built" "${QI_GROUP_EXE}")
  return()
endif()
execute_process(
  COMMAND "${QI_GROUP_CMAKE}" -E env ${QI_GROUP_ENVIRONMENT} "${QI_GROUP_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${QI_GROUP_WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  add_test("${QI_GROUP_PREFIX}listing" "${QI_GROUP_EXE}" --gtest_list_tests)
  set_tests_properties("${QI_GROUP_PREFIX}listing" PROPERTIES ENVIRONMENT "${QI_GROUP_ENVIRONMENT}")
  return()
endif()
# A suite's line starts at the margin and ends its name with a dot (a typed suite adds a comment);
# its cases follow, indented.
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${QI_GROUP_PREFIX}${suite}" "${QI_GROUP_EXE}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    set_tests_properties("${QI_GROUP_PREFIX}${suite}" PROPERTIES
      ENVIRONMENT "${QI_GROUP_ENVIRONMENT}" WORKING_DIRECTORY "${QI_GROUP_WORKING_DIRECTORY}")
  endif()
endforeach()
