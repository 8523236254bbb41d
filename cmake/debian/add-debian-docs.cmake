# Run by CPack once the files of a package are staged, before the package
# is made (CPACK_PRE_BUILD_SCRIPTS). For the Debian package it adds what
# Debian asks of every package: the copyright file and the compressed
# change log in the documentation folder, and the manual page compressed.
# Other packages are left as they are.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(VX_GZIP gzip REQUIRED)
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_VEXTOR_DOCDIR})

# Compresses `file` in place the way Debian wants: best compression, no
# name or time stamp inside, so the same input gives the same bytes.
function(vx_gzip file)
  execute_process(COMMAND ${VX_GZIP} -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

file(COPY ${CPACK_VEXTOR_DEBIAN_DIR}/copyright ${CPACK_VEXTOR_DEBIAN_DIR}/changelog
     DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
vx_gzip(${doc}/changelog)
vx_gzip(${root}/${CPACK_VEXTOR_MANDIR}/man1/vextor.1)
