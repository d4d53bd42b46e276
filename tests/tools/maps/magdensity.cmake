# The density maps' computations and files without widgets, and the density window on a document's host.
if(TARGET quorvex_magdensity_calc)
  add_executable(test_tools_magdensity_calc ${CMAKE_CURRENT_LIST_DIR}/magdensity_calc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/magdensity_files_test.cpp)
  quorvex_target_defaults(test_tools_magdensity_calc)
  target_include_directories(test_tools_magdensity_calc PRIVATE ${PROJECT_SOURCE_DIR}/tests/core/model)
  target_link_libraries(test_tools_magdensity_calc PRIVATE quorvex_magdensity_calc GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_tools_magdensity_calc NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The density window on a document's host, without the main window.
if(TARGET quorvex_tools_magdensity)
  add_executable(test_tools_magdensity ${CMAKE_CURRENT_LIST_DIR}/magdensity_window_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/app/support/widget_test_main.cpp
    ${PROJECT_SOURCE_DIR}/tests/app/support/message_boxes.cpp
    ${PROJECT_SOURCE_DIR}/tests/app/support/project_host.cpp
    ${PROJECT_SOURCE_DIR}/tests/view3d/support/gl_leak_suppressions.cpp)
  set_target_properties(test_tools_magdensity PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS "${PROJECT_SOURCE_DIR}/tools/maps;${PROJECT_SOURCE_DIR}/app")
  quorvex_target_defaults(test_tools_magdensity)
  target_include_directories(test_tools_magdensity PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/support)
  target_link_libraries(test_tools_magdensity PRIVATE quorvex_tools_magdensity Qt5::Test GTest::gtest GTest::gmock)
  gtest_discover_tests(test_tools_magdensity NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${QUORVEX_GUI_TEST_ENVIRONMENT}" SKIP_REGULAR_EXPRESSION "${QUORVEX_LEAK_CHECK_CRASHED}")
endif()
