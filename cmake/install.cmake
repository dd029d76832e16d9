# Installing FENVIEW (`cmake --install`, `make install`, `make install-strip`) and
# its Debian package (`cpack`, `make deb`). Included from the top CMakeLists.txt
# after the targets.
#
#   bin/fenview, bin/fenpix                       the two programs
#   share/fenview/smalthin.fnt                    the screen font, found from bin/ as ../share/fenview/
#   share/man/man1/fenview.1.gz, fenpix.1.gz      the manual pages, with the versions of the build
#   share/bash-completion/completions/fenview     completion of options and picture files
#   share/bash-completion/completions/fenpix      completion of commands, options and files
#   share/doc/fenview/copyright, changelog.gz     the licence and the history
#   share/lintian/overrides/fenview               what lintian is told is meant
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

# A text file of data/ as the package has it: the build's versions put in (@ONLY,
# so nothing else of the file changes), compressed without a name or a time
# (gzip -9n, as Debian does), in the build's man/ or doc/ folder.
function(fenview_gzipped out folder source)
  get_filename_component(name ${source} NAME)
  set(configured ${CMAKE_BINARY_DIR}/${folder}/${name})
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz
    COMMAND ${GZIP} -9nkf ${configured}
    DEPENDS ${configured} VERBATIM)
  set(${out} ${configured}.gz PARENT_SCOPE)
endfunction()

# One program of the project with its manual page and its bash completion; each
# further program adds one call of its own.
function(fenview_install_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAN_PAGE;COMPLETION" "")
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped (install/strip, and the package) means the compiler's notes too, as dh_strip does.
  if(CMAKE_OBJCOPY)
    install(CODE "
      set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
      if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"\${installed}\" AND NOT IS_SYMLINK \"\${installed}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
  if(arg_MAN_PAGE)
    fenview_gzipped(page man ${arg_MAN_PAGE})
    add_custom_target(${program}_man_page ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  if(arg_COMPLETION)
    install(FILES ${arg_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program})
  endif()
endfunction()

fenview_install_program(fenview
  MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/data/fenview.1
  COMPLETION ${CMAKE_CURRENT_SOURCE_DIR}/data/fenview.bash-completion)
fenview_install_program(fenpix
  MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/data/fenpix.1
  COMPLETION ${CMAKE_CURRENT_SOURCE_DIR}/data/fenpix.bash-completion)
# The programs look for their font in ../share/fenview/ beside their own folder.
install(FILES ${CMAKE_BINARY_DIR}/smalthin.fnt DESTINATION ${CMAKE_INSTALL_DATADIR}/fenview)

# The licence and the history, where Debian looks for them. The history's newest
# entry is this version: a release is numbered in CMakeLists.txt and told here.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^fenview \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog begins with \"${changelog_top}\": "
                      "its newest entry must be fenview (${PROJECT_VERSION}), the project's version")
endif()
fenview_gzipped(changelog doc ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/changelog)
add_custom_target(fenview_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fenview)
# What lintian, checking the package, is told is meant.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME fenview)

# ---- The .deb ------------------------------------------------------------------------------

# The Debian package that holds a library file, or `fallback` when dpkg cannot tell.
function(fenview_package_of out library_file fallback)
  set(package ${fallback})
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY AND EXISTS ${library_file})
    execute_process(COMMAND ${DPKG_QUERY} -S ${library_file}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND owner MATCHES "^([^:, ]+)")
      set(package ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${package} PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fenview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "FENVIEW <fenview-bugs@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and converter for the picture files of the game Marrowfen")
# The long description, a string a line: CPack indents the lines as a control
# file has them, makes "" an empty line, and keeps lines that begin with a space
# as they are.
set(fenview_description
  "The IMG, CIF and texture files of the DOS game Marrowfen, with two programs:"
  ""
  " * fenview shows the pictures one by one on the game's 360 x 240 screen, in"
  "   its palette, in a window or in the terminal (or lists them), exports"
  "   them as PCX files and writes a PCX picture back, offering a backup of"
  "   the file first."
  " * fenpix lists, exports and imports whole folders of them, PNG or PCX in"
  "   and out, with no questions."
  ""
  "Both come with a manual page and a bash completion.")
list(JOIN fenview_description "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# What the linker records (the C and C++ runtimes; SDL2, libpng and libchafa too
# when they are linked) comes from dpkg-shlibdeps. The libraries loaded when first
# needed are invisible to it, so they are named here, by the packages that hold
# the libraries the program loads.
set(fenview_depends "")
if(NOT FENVIEW_LINK_LIBRARIES)
  pkg_get_variable(sdl2_libdir sdl2 libdir)
  fenview_package_of(sdl2_package "${sdl2_libdir}/libSDL2-2.0.so.0" libsdl2-2.0-0)
  get_filename_component(png_libdir "${PNG_LIBRARY}" DIRECTORY)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+).*" "\\1\\2" png_number "${PNG_VERSION_STRING}")
  fenview_package_of(png_package "${png_libdir}/libpng${png_number}.so.${png_number}" libpng16-16)
  pkg_get_variable(chafa_libdir chafa libdir)
  fenview_package_of(chafa_package "${chafa_libdir}/libchafa.so.0" libchafa0)
  set(fenview_depends "${sdl2_package} (>= 2.0.5), ${png_package}, ${chafa_package} (>= 1.6)")
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(PREPEND fenview_depends "libc6, libstdc++6, libgcc-s1, ")
endif()
string(REGEX REPLACE ", $" "" fenview_depends "${fenview_depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${fenview_depends}")
include(CPack)
