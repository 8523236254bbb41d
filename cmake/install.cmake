# What `cmake --install` puts where (GNU layout, relative to the prefix):
#   bin/vextor                 the program (vextor.exe in Windows builds)
#   share/man/man1/vextor.1    its manual page (not in Windows builds)
#   share/doc/vextor/          README, LICENSE and the example profiles
# Windows builds install the README and the license as README.txt and
# LICENSE.txt with CR LF line ends, as Windows' own tools expect text.
include(GNUInstallDirs)

install(TARGETS vextor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
  vx_write_crlf_text(${PROJECT_SOURCE_DIR}/README.md ${vx_text_dir}/README.txt)
  vx_write_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE ${vx_text_dir}/LICENSE.txt)
  install(FILES ${vx_text_dir}/README.txt ${vx_text_dir}/LICENSE.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  # The manual page carries the version and the documentation's place.
  configure_file(${PROJECT_SOURCE_DIR}/vextor.1.in
                 ${CMAKE_CURRENT_BINARY_DIR}/vextor.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vextor.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
