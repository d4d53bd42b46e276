# The magnetisation-density window. Its files (Qt Core only, fuzzed alone), its computation (the core, no
# widgets) and the window, which reaches the main window only through AppHost and MagDensityHost.
add_library(quorvex_magdensity_files STATIC ${CMAKE_CURRENT_LIST_DIR}/magdensity_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magdensity_files.h)
quorvex_target_defaults(quorvex_magdensity_files)
target_include_directories(quorvex_magdensity_files PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvex_magdensity_files PUBLIC quorvex_fit_datasets Qt5::Core)

add_library(quorvex_magdensity_calc STATIC ${CMAKE_CURRENT_LIST_DIR}/magdensity_calc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magdensity_calc.h ${CMAKE_CURRENT_LIST_DIR}/magdensity_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magdensity_load.h)
quorvex_target_defaults(quorvex_magdensity_calc)
target_include_directories(quorvex_magdensity_calc PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/core)
target_link_libraries(quorvex_magdensity_calc PUBLIC quorvex_model quorvex_fit_datasets quorvex_magdensity_files
  Qt5::Core Eigen3::Eigen)

add_library(quorvex_tools_magdensity STATIC ${CMAKE_CURRENT_LIST_DIR}/magdensity_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magdensity_window.h ${CMAKE_CURRENT_LIST_DIR}/magdensity_window.ui
  ${CMAKE_CURRENT_LIST_DIR}/magdensity_host.h)
set_target_properties(quorvex_tools_magdensity PROPERTIES AUTOMOC ON AUTOUIC ON)
quorvex_target_defaults(quorvex_tools_magdensity)
target_link_libraries(quorvex_tools_magdensity PUBLIC quorvex_app quorvex_magdensity_calc)
