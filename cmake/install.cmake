# What `cmake --install` puts where (GNU layout, relative to the prefix):
#   bin/vextor                 the program (vextor.exe in Windows builds)
#   share/man/man1/vextor.1    its manual page (not in Windows builds)
#   share/doc/vextor/          README, LICENSE and the example profiles
# Windows builds install README.txt, a guide for Windows users
# (cmake/windows/README.txt.in), the license as LICENSE.txt and the example
# profiles, all with CR LF line ends, as Windows' own tools expect text.
include(GNUInstallDirs)

install(TARGETS vextor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Writes `source` to `destination` with CR LF line ends; the build is
# configured again when `source` changes.
function(vx_write_crlf_text source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

if(WIN32)
  set(vx_text_dir ${CMAKE_CURRENT_BINARY_DIR}/windows-texts)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt.in
                 ${vx_text_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  vx_write_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE ${vx_text_dir}/LICENSE.txt)
  install(FILES ${vx_text_dir}/README.txt ${vx_text_dir}/LICENSE.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(GLOB vx_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*)
  set(vx_windows_examples)
  foreach(example IN LISTS vx_examples)
    get_filename_component(name ${example} NAME)
    vx_write_crlf_text(${example} ${vx_text_dir}/examples/${name})
    list(APPEND vx_windows_examples ${vx_text_dir}/examples/${name})
  endforeach()
  install(FILES ${vx_windows_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The manual page carries the version and the documentation's place.
  configure_file(${PROJECT_SOURCE_DIR}/vextor.1.in
                 ${CMAKE_CURRENT_BINARY_DIR}/vextor.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vextor.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
