# The reflection-list generator: its computations and files without widgets, and its windows on a
# document's host with the widget tests' main.
if(TARGET quorvex_maps_reflist_calc)
  add_executable(test_maps_reflist_calc ${CMAKE_CURRENT_SOURCE_DIR}/tools/maps/reflist_calc_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/maps/reflist_export_test.cpp)
  quorvex_target_defaults(test_maps_reflist_calc)
  target_include_directories(test_maps_reflist_calc PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/model)
  target_link_libraries(test_maps_reflist_calc PRIVATE quorvex_maps_reflist_calc quorvex_model GTest::gtest
    GTest::gtest_main)
  gtest_discover_tests(test_maps_reflist_calc NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
# The windows on a document's host, without the main window.
if(TARGET quorvex_maps_reflist AND TARGET quorvex_fit_run)
  add_executable(test_maps_reflist ${CMAKE_CURRENT_SOURCE_DIR}/tools/maps/reflist_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/support/widget_test_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/support/message_boxes.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/support/project_host.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/support/failing_allocator.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/view3d/support/gl_leak_suppressions.cpp)
  set_target_properties(test_maps_reflist PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/tools/maps)
  quorvex_target_defaults(test_maps_reflist)
  target_include_directories(test_maps_reflist PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/support)
  # The direct vertical axis as the main window computes it for the generator.
  target_link_libraries(test_maps_reflist PRIVATE quorvex_maps_reflist quorvex_fit_run Qt5::Test GTest::gtest GTest::gmock)
  gtest_discover_tests(test_maps_reflist NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${QUORVEX_GUI_TEST_ENVIRONMENT}" SKIP_REGULAR_EXPRESSION "${QUORVEX_LEAK_CHECK_CRASHED}")
endif()
