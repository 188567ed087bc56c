# What `cmake --install` puts where, and the packages cpack makes from it:
#   Linux:   cpack -G DEB  -> qz7100convert_<version>_<arch>.deb
#   Windows: cpack -G ZIP  -> QZ7100Convert-<version>-win64.zip
# The programs themselves are installed by src/cli and src/app.

if(WIN32)
  # The zip holds, beside the two programs, what Windows users read: a
  # README.txt of their own and LICENSE.txt, plain text with CR LF, and
  # qzconv's manual page as qzconv.html, made with mandoc.
  set(win_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
  configure_file(doc/windows/README.txt ${win_doc}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${win_doc}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${win_doc}/README.txt ${win_doc}/LICENSE.txt DESTINATION .)
  # The manual's Windows form (doc/windows/windows-page.sh): Windows paths
  # and commands in place of the POSIX ones.
  find_program(QZ_MANDOC mandoc)
  if(QZ_MANDOC)
    add_custom_command(
      OUTPUT ${win_doc}/qzconv.html
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/doc/windows/windows-page.sh
              ${CMAKE_CURRENT_SOURCE_DIR}/doc/qzconv.1 ${win_doc}/qzconv.html
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/qzconv.1
              ${CMAKE_CURRENT_SOURCE_DIR}/doc/windows/windows-page.sh
      COMMENT "Making qzconv.html from the manual page")
    add_custom_target(qz_doc_html ALL DEPENDS ${win_doc}/qzconv.html)
    install(FILES ${win_doc}/qzconv.html DESTINATION .)
  else()
    message(WARNING "mandoc not found: the zip will lack qzconv.html (apt-get install mandoc)")
  endif()
else()
  # The manual pages and the changelog are installed compressed, as Debian
  # wants them (gzip -n: no name or time stamp, the same bytes every build).
  find_program(QZ_GZIP gzip REQUIRED)
  set(doc_build ${CMAKE_CURRENT_BINARY_DIR}/doc)
  add_custom_command(
    OUTPUT ${doc_build}/qzconv.1.gz ${doc_build}/QZ7100Convert.1.gz ${doc_build}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_build}
    COMMAND ${QZ_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/qzconv.1 > ${doc_build}/qzconv.1.gz
    COMMAND ${QZ_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/QZ7100Convert.1 > ${doc_build}/QZ7100Convert.1.gz
    COMMAND ${QZ_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog > ${doc_build}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/qzconv.1 ${CMAKE_CURRENT_SOURCE_DIR}/doc/QZ7100Convert.1
            ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog
    COMMENT "Compressing the manual pages and the changelog")
  add_custom_target(qz_doc ALL
                    DEPENDS ${doc_build}/qzconv.1.gz ${doc_build}/QZ7100Convert.1.gz ${doc_build}/changelog.gz)

  install(FILES ${doc_build}/qzconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(QZ_BUILD_GUI)
    install(FILES ${doc_build}/QZ7100Convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES README.md doc/copyright ${doc_build}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qz7100convert)
endif()

set(CPACK_PACKAGE_NAME qz7100convert)
set(CPACK_PACKAGE_VENDOR "The QZ7100Convert developers")
set(CPACK_PACKAGE_CONTACT "The QZ7100Convert developers <maintainers@qz7100convert.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter for the QZ7100 navigation device's personal data")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://qz7100convert.org")
# The long description, in lines of at most 80 characters; cpack puts the
# summary before it and indents it.
set(CPACK_PACKAGE_DESCRIPTION "The QZ7100 car navigation device keeps its address book, its last
destinations and its tour book in binary store files. This package copies
each of them between its store file and a tab-separated text file, in
either direction, so that the data can be backed up, edited in a
spreadsheet or a text editor and written back to the device.

It holds qzconv, a command line for converting files, and QZ7100Convert,
a small dialog that converts the data sets of a copied device folder.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME QZ7100Convert-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()
include(CPack)
