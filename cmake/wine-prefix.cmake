# Sets up the Wine prefix of a build whose programs run under
# cmake/wine-run, as part of the build: the first start of Wine in a new
# prefix takes longer than the tests allow a test program to list its tests.
# The set-up runs one of Wine's own programs under the build's Wine, so it
# also shows at once whether that Wine works here.
#
# With VEXTOR_SET_UP_WINE off, the build leaves the prefix out: for a machine
# whose Wine cannot run the build's programs, where the tests are built but
# not run.
option(VEXTOR_SET_UP_WINE
       "Set up the build's Wine prefix during the build, to run its tests" ON)
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine-run" AND VEXTOR_SET_UP_WINE)
  set(vx_wine_ready ${CMAKE_BINARY_DIR}/wine/system.reg)
  add_custom_command(
    OUTPUT ${vx_wine_ready}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0
    COMMENT "Setting up the Wine prefix ${CMAKE_BINARY_DIR}/wine"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${vx_wine_ready})
endif()
