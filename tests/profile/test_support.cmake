# What the profile code's tests and the fuzz targets share: the by-name
# profile model, the writers giving strings, and the exact two-decimal
# writer. Included by the top-level CMakeLists.txt for the tests and for the
# fuzz targets alike.
add_library(vx_profile_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exact_two_decimals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_model.cpp)
target_include_directories(vx_profile_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(vx_profile_test_support PUBLIC vx_profile)
