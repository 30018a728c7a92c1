# Installation (make install, with PREFIX and DESTDIR) and the Debian package (make package):
# the program, its manual page, the sample publication, the README, the copyright and
# changelog, and the bash, zsh and fish completions.
set(VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/dist/quorvane.1 ${CMAKE_BINARY_DIR}/quorvane.1 @ONLY)

# The manual page and the changelog are installed compressed, as Debian keeps them; -n
# leaves the name and time out, so the same sources give the same bytes.
find_program(GZIP gzip REQUIRED)
foreach(doc quorvane.1 changelog)
    if(doc STREQUAL "changelog")
        set(doc_source ${CMAKE_SOURCE_DIR}/dist/changelog)
    else()
        set(doc_source ${CMAKE_BINARY_DIR}/${doc})
    endif()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
                       COMMAND ${GZIP} -9nc ${doc_source} > ${CMAKE_BINARY_DIR}/${doc}.gz
                       DEPENDS ${doc_source} VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/quorvane.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS quorvane RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/quorvane.1.gz DESTINATION share/man/man1)
file(GLOB SAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
install(FILES ${SAMPLE_FILES} DESTINATION share/doc/quorvane/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION share/doc/quorvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorvane.bash-completion
        DESTINATION share/bash-completion/completions RENAME quorvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorvane.fish-completion
        DESTINATION share/fish/vendor_completions.d RENAME quorvane.fish)
# zsh reads the completions of the system's packages from vendor-completions and those
# installed locally from site-functions; which one is known when installing.
install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(quorvane_zsh_folder vendor-completions)
    else()
        set(quorvane_zsh_folder site-functions)
    endif()
]])
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorvane.zsh-completion
        DESTINATION "share/zsh/\${quorvane_zsh_folder}" RENAME _quorvane)
# The package says why lintian's finding of an embedded ncurses is intended.
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\" TYPE FILE
             RENAME quorvane FILES \"${CMAKE_SOURCE_DIR}/dist/lintian-overrides\")
    endif()
")

# The manual page renders without a warning.
find_program(GROFF groff REQUIRED)
add_test(NAME man_page_lint
         COMMAND sh -c "out=$(${GROFF} -man -ww -z \"$1\" 2>&1); printf '%s' \"$out\"; test -z \"$out\"" sh
                 ${CMAKE_BINARY_DIR}/quorvane.1)
# The bash and fish completions offer the options and folders.
add_test(NAME bash_completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/test_completion.sh ${CMAKE_SOURCE_DIR}/dist/quorvane.bash-completion)
add_test(NAME fish_completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/test_fish_completion.sh
                 ${CMAKE_SOURCE_DIR}/dist/quorvane.fish-completion)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reader for a publication of text chapters")
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvane shows a publication made of an index file, zorp.loc, and chapter
files: a chapter menu, then the chosen chapter in a 24-line viewer with a
status line, with paging, search, printing through CUPS, colours, autoscroll
and sound cues. Chapters may be of any size, in UTF-8 or in code page 437.

quorvane --check checks publications without a terminal, each finding told
as FILE:LINE: message.")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <maintainers@quorvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the library packages the program links against
# Printing and sound load their libraries when first used; without them the rest works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libasound2")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
