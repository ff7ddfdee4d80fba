# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files:
#   bin/LumivexPDF, bin/LumivexVideoConverter
#   libexec/lumivex/lumivex-mediainfo  the helper MediaInfo runs in
#                                     (platform/mediainfo)
#   share/lumivex/                    the Resources folder (the folders that
#                                     generate parts of it install those)
#   share/applications/, share/metainfo/, share/icons/hicolor/scalable/apps/
#   share/man/man1/                   from Resources/desktop and Resources/man
#   share/doc/lumivex/changelog.gz    made from the version
# The programs find share/lumivex relative to their own folder, so the prefix
# may be moved.

# Resources/ as the programs read it; desktop/ and man/ go elsewhere.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resources/ DESTINATION ${LUMIVEX_INSTALL_DATADIR}
  PATTERN .keep EXCLUDE
  PATTERN desktop EXCLUDE
  PATTERN man EXCLUDE)

# Desktop entry, AppStream metainfo and icon of each program share its
# reverse-DNS id (file names and contents).
set(LUMIVEX_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/Resources/desktop)
foreach(program LumivexPDF LumivexVideoConverter)
  set(id org.lumivex.${program})
  install(FILES ${LUMIVEX_DESKTOP_DIR}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${LUMIVEX_DESKTOP_DIR}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${LUMIVEX_DESKTOP_DIR}/${id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # Man pages carry the project version; compressed, as Debian wants them.
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  configure_file(${CMAKE_SOURCE_DIR}/Resources/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the man page of ${program}"
    VERBATIM)
  list(APPEND LUMIVEX_MAN_PAGES ${page}.gz)
endforeach()
add_custom_target(lumivex_man_pages ALL DEPENDS ${LUMIVEX_MAN_PAGES})
install(FILES ${LUMIVEX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A stripped install (the package's) also drops the sections Debian's
# dh_strip drops: the compilers' .comment and .note. The programs are
# installed by their folders before this runs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${CMAKE_INSTALL_BINDIR}/LumivexPDF ${CMAKE_INSTALL_BINDIR}/LumivexVideoConverter
                    ${CMAKE_INSTALL_LIBEXECDIR}/lumivex/lumivex-mediainfo)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"Could not strip \${program}\")
      endif()
    endforeach()
  endif()")

# The Debian package: `cpack -G DEB` in the build folder writes
# lumivex_<version>_<arch>.deb. Its dependencies are those of the linked
# libraries (dpkg-shlibdeps) plus what the programs load or read at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumivex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF scanning and text recognition, and video conversion")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(LUMIVEX_PACKAGE_MAINTAINER "Lumivex developers <lumivex@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMIVEX_PACKAGE_MAINTAINER}")
# The package is the project's own (a native version, without a Debian
# revision), so its changelog is share/doc/lumivex/changelog.gz: one entry,
# made from the version, dated by SOURCE_DATE_EPOCH when set.
string(TIMESTAMP LUMIVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(lumivex_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivex)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time needs no linked library names: Tesseract's language data (read
# from Tesseract's own folder), the MediaInfo library (loaded when needed),
# Mesa's drivers for the OpenGL canvas without a hardware driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, tesseract-ocr-osd, libmediainfo0v5")
# The libraries opened on demand are added to Depends from the staged
# programs, since dpkg-shlibdeps does not see them.
get_property(CPACK_LUMIVEX_ON_DEMAND_FILES GLOBAL PROPERTY LUMIVEX_ON_DEMAND_FILES)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/OnDemandDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, xdg-utils, pocl-opencl-icd | opencl-icd")
# The summary above is its first line; CPack indents these and marks the
# empty line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"LumivexPDF scans a page, opens and combines pictures and PDF pages into one
PDF document, shows the pages with a strip of thumbnails, adds, deletes and
extracts pages, saves, exports and prints, and recognises the text of a page
with Tesseract, exporting it as PDF, text, box file or hOCR.

LumivexVideoConverter converts one video to MP4, WebM, MOV or MKV through a
short series of dialogs, with per-frame effects, stream copy, cutting and
merging, on the FFmpeg libraries.")
include(CPack)
