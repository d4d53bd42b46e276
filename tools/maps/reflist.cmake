# The reflection-list generator and its result window.

# What the generator lists and how the lists are written, without widgets.
add_library(quorvex_maps_reflist_calc STATIC reflist_calc.cpp reflist_calc.h reflist_export.cpp reflist_export.h)
quorvex_target_defaults(quorvex_maps_reflist_calc)
target_include_directories(quorvex_maps_reflist_calc PUBLIC ${PROJECT_SOURCE_DIR})
# The vertical at a setting is the fit run's, which the calculator shares.
target_link_libraries(quorvex_maps_reflist_calc PUBLIC quorvex_model Qt5::Core Eigen3::Eigen)

# The windows; they reach the main window only through AppHost and ReflistHost.
add_library(quorvex_maps_reflist STATIC reflist.cpp reflist.h reflist.ui reflist_host.h reflistresult.cpp
  reflistresult.h reflistresult.ui)
set_target_properties(quorvex_maps_reflist PROPERTIES AUTOMOC ON AUTOUIC ON)
quorvex_target_defaults(quorvex_maps_reflist)
target_link_libraries(quorvex_maps_reflist PUBLIC quorvex_app quorvex_maps_reflist_calc)
