# The packages, made by CPack from the install rules (cmake/install.cmake):
#   native builds:  a Debian package, vextor_<version>_<arch>.deb
#   Windows builds: a zip, vextor-<version>-win32.zip (win64 for 64-bit)
# `cpack` in a build tree makes the package of its kind. The preset
# `package` makes both: with VEXTOR_PACKAGE_WINDOWS it builds the 32-bit
# Windows program in a tree of its own inside this one, whose zip holds
# vextor.exe, README.txt, LICENSE.txt and examples/ at its top.
set(VEXTOR_PACKAGE_MAINTAINER "The Vextor developers <developers@vextor.example>"
    CACHE STRING "Maintainer named in the Debian package")
option(VEXTOR_PACKAGE_WINDOWS
       "Also build the 32-bit Windows program and its zip (MinGW-w64)" OFF)

set(CPACK_PACKAGE_NAME vextor)
set(CPACK_PACKAGE_VENDOR "${VEXTOR_AUTHORS}")
# All four parts of the version; CPack would take only the first three.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"Vextor rescales the damage boxes stored in damage profile files (.DP,
INI-style text whose BOXES section holds one entry per box: a name and
six decimal numbers). For each file named on the command line it
multiplies every box's six numbers by a whole number, writes them back
with two decimals, keeps a time-stamped backup beside the file and
deletes the file's .CDP companion; -v only lists the boxes.

A profile is never half-written: it is replaced in one step, after its
backup is on disk, and only the box entries change.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEXTOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies on the C and C++ runtime, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What Debian asks of every package besides the installed files: the
# copyright file, the change log and a compressed manual page. They are
# added to the package's files by cmake/debian/add-debian-docs.cmake.
set(vx_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vx_license)
# Debian's copyright format: the license text indented by one blank, an
# empty line written as " .".
string(STRIP "${vx_license}" vx_license)
string(REPLACE "\n\n" "\n.\n" vx_license "${vx_license}")
string(REPLACE "\n" "\n " VEXTOR_LICENSE_TEXT " ${vx_license}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${vx_debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${vx_debian_dir}/changelog @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_VEXTOR_DEBIAN_DIR ${vx_debian_dir})
set(CPACK_VEXTOR_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_VEXTOR_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS
    ${PROJECT_SOURCE_DIR}/cmake/debian/add-debian-docs.cmake)

include(CPack)

if(VEXTOR_PACKAGE_WINDOWS)
  include(ExternalProject)
  ExternalProject_Add(windows_zip
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows-i686
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DVEXTOR_BUILD_TESTS=OFF
      -DVEXTOR_WARNINGS_AS_ERRORS=${VEXTOR_WARNINGS_AS_ERRORS}
      # The zip's layout: everything at its top.
      -DCMAKE_INSTALL_BINDIR=.
      -DCMAKE_INSTALL_DOCDIR=.
      -DCPACK_PACKAGE_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
    BUILD_ALWAYS ON
    # Installing is packaging here: the zip is this tree's product.
    INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP
    USES_TERMINAL_BUILD ON)
endif()
