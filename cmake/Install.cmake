# What `cmake --install` puts where Debian puts it, and the package CPack builds from it: the
# programs, their man pages, the README with docs/ and the example boards and FCD templates, and
# the udev rules in udev/.
include(GNUInstallDirs)

if(WIN32)
  # The Windows zip: the programs, the README with docs/ and the examples side by side in one folder.
  install(TARGETS bsrflash bsrflash-gang RUNTIME DESTINATION .)
  if(TARGET bsrflash-sim)
    install(TARGETS bsrflash-sim RUNTIME DESTINATION .)
  endif()
  install(FILES README.md DESTINATION .)
  install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
  install(DIRECTORY examples/ DESTINATION examples)
else()
  install(TARGETS bsrflash bsrflash-gang RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET bsrflash-sim)
    install(TARGETS bsrflash-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()

  # The man pages carry the project's version and are installed compressed with gzip -9n, as
  # Debian's policy asks (no name or time stamp in the header, so builds are reproducible).
  set(BSRFLASH_VERSION ${PROJECT_VERSION})
  find_program(BSRFLASH_GZIP gzip REQUIRED)
  set(compressed_pages)
  foreach(page bsrflash.1 bsrflash-sim.1 bsrflash-gang.1 bsrflash.fcd.5)
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" man_section ${page})
    set(page_file ${PROJECT_BINARY_DIR}/man/${page})
    configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${page_file} @ONLY)
    add_custom_command(OUTPUT ${page_file}.gz
                       COMMAND ${BSRFLASH_GZIP} -9nkf ${page_file}
                       DEPENDS ${page_file} VERBATIM)
    list(APPEND compressed_pages ${page_file}.gz)
    install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${man_section})
  endforeach()
  add_custom_target(bsrflash_man_pages ALL DEPENDS ${compressed_pages})

  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
  # Every example board and FCD template; the scripts among them stay runnable.
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          FILES_MATCHING PATTERN "*.fcd" PATTERN "*.bsd")
  install(PROGRAMS examples/make-demo-image.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # udev rules: every *.rules file of udev/, into the rules folder of the system's udev.
  file(GLOB BSRFLASH_UDEV_RULES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/udev/*.rules)
  if(BSRFLASH_UDEV_RULES)
    set(BSRFLASH_UDEV_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rules go, below the prefix")
    install(FILES ${BSRFLASH_UDEV_RULES} DESTINATION ${BSRFLASH_UDEV_DIR})
  endif()
endif()

set(CPACK_PACKAGE_NAME bsrflash)
set(CPACK_PACKAGE_VENDOR "the bsrflash developers")
set(CPACK_PACKAGE_CONTACT "the bsrflash developers <bsrflash@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Programs a parallel NOR flash through a JTAG device's boundary scan")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME bsrflash-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The cable libraries the build links (see the top CMakeLists.txt).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6${BSRFLASH_DEB_DEPENDS}")
endif()
include(CPack)
