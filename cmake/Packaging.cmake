# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: `cpack -G DEB` in the build folder makes one package per install
# component, tunevault32 (component window) and tunevault-cli (component cli). Their Depends
# come from the binaries (dpkg-shlibdeps), their version from project(). What only a Debian
# package carries (the copyright file, the changelog) is installed for the components alone, so
# a plain `cmake --install` leaves it out; the LICENSE of that install is in no package, whose
# copyright file names the system's copy of the licence instead.

find_program(TV_GZIP gzip REQUIRED)

# tv_install_gzipped(FILE DESTINATION dir COMPONENT name [EXCLUDE_FROM_ALL])
# Installs FILE (a path in the source or build tree) compressed as FILE.gz, made at build time
# with no name or time stamp in it, so the same source gives the same bytes. A file of the
# build tree is compressed beside itself, one of the source tree in the current build folder.
function(tv_install_gzipped file)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "DESTINATION;COMPONENT" "" ${ARGN})
  get_filename_component(_name ${file} NAME)
  string(FIND ${file} ${CMAKE_BINARY_DIR}/ _in_build)
  if(_in_build EQUAL 0)
    set(_plain ${file}.copy/${_name})
  else()
    set(_plain ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${_name})
  endif()
  add_custom_command(OUTPUT ${_plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${_plain}
    COMMAND ${TV_GZIP} -9nf ${_plain}
    DEPENDS ${file} VERBATIM)
  file(RELATIVE_PATH _target ${CMAKE_BINARY_DIR} ${_plain})
  string(MAKE_C_IDENTIFIER "gzip_${_target}" _target)
  add_custom_target(${_target} ALL DEPENDS ${_plain}.gz)
  set(_exclude)
  if(ARG_EXCLUDE_FROM_ALL)
    set(_exclude EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${_plain}.gz DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT} ${_exclude})
endfunction()

set(TV_PACKAGE_MAINTAINER "kelvoWARE <packages@kelvoware.invalid>" CACHE STRING
    "The Maintainer field of the Debian packages")

# Each package's copyright file and changelog, in its own documentation folder.
set(_debian ${PROJECT_SOURCE_DIR}/packaging)
# The changelog's entry is dated as the metainfo dates this version's release.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/share/com.kelvoware.tunevault32.metainfo.xml _release
     REGEX "<release version=\"${PROJECT_VERSION}\"")
if(_release MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
  set(_release_date ${CMAKE_MATCH_1})
else()
  message(WARNING "The metainfo has no release ${PROJECT_VERSION}; the packages' changelog is dated today")
  string(TIMESTAMP _release_date "%Y-%m-%d" UTC)
endif()
execute_process(COMMAND date -u -R -d ${_release_date} OUTPUT_VARIABLE _changelog_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(_pair "window;tunevault32" "cli;tunevault-cli")
  list(GET _pair 0 _component)
  list(GET _pair 1 _package)
  set(TV_PACKAGE ${_package})
  set(TV_CHANGELOG_DATE ${_changelog_date})
  configure_file(${_debian}/changelog.in ${CMAKE_BINARY_DIR}/packaging/${_package}/changelog @ONLY)
  install(FILES ${_debian}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package}
          COMPONENT ${_component} EXCLUDE_FROM_ALL)
  tv_install_gzipped(${CMAKE_BINARY_DIR}/packaging/${_package}/changelog
                     DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL window cli)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The workbook's library is loaded when a workbook is written, not linked (src/export/
# xlsxlibrary.h), so the scan of the programs' libraries does not see it. Its dependency is
# worked out the way that scan does: from the package that holds the library built against
# and the dependency that package declares for its users (its shlibs entry).
find_library(TV_XLSXWRITER_LIBRARY NAMES xlsxwriter HINTS ${XLSXWRITER_LIBRARY_DIRS})
set(_xlsx_depends "")
if(TV_XLSXWRITER_LIBRARY)
  get_filename_component(_xlsx_file ${TV_XLSXWRITER_LIBRARY} REALPATH)
  execute_process(COMMAND dpkg-query -S ${_xlsx_file} OUTPUT_VARIABLE _xlsx_owner
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:, ]+" _xlsx_package "${_xlsx_owner}")
  if(_xlsx_package)
    set(_xlsx_depends ${_xlsx_package})
    execute_process(COMMAND dpkg-query --control-show ${_xlsx_package} shlibs OUTPUT_VARIABLE _xlsx_shlibs
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # "libxlsxwriter 4 libxlsxwriter4 (>= 1.1.4)": what follows the library's name and version
    if(_xlsx_shlibs MATCHES "^[^ ]+ [^ ]+ ([^\n]+)")
      set(_xlsx_depends ${CMAKE_MATCH_1})
    endif()
  endif()
endif()
if(NOT _xlsx_depends)
  message(WARNING "The package of the workbook library was not found: the packages will not name it.")
endif()
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "${_xlsx_depends}")
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${_xlsx_depends}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tunevault32)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tunevault-cli)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "catalogue of MIDI song files on all your disks
tuneVAULT32 keeps a catalogue of MIDI songs (*.mid, *.rmi, *.orc) on every disk
you own: hard disks, USB sticks, memory cards, CDs and network shares. A scan
reads each song's title, copyright, tempo, key and time signature, tracks and
playing time, with the label of the disk it lives on; you add styles, classes
and notes, find songs by example, sort, play them through the system's General
MIDI SoundFont and start your own sequencer on them.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "command-line tools for tuneVAULT32 catalogues
tunevault-cli does the catalogue work of tuneVAULT32 from a terminal, for
scripts and very large collections of MIDI songs: it creates catalogues, scans
folder trees, finds songs with the window's criteria and writes them as JSON,
CSV or M3U playlists, lists the disks and the songs kept twice, and repairs and
restores catalogues. It needs no display.")
include(CPack)
