# Installation (make install, with PREFIX and DESTDIR) and the Debian package (make package):
# the program, its manual page, the sample publication, the README and the bash completion.
set(VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/dist/quorvane.1 ${CMAKE_BINARY_DIR}/quorvane.1 @ONLY)

install(TARGETS quorvane RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/quorvane.1 DESTINATION share/man/man1)
file(GLOB SAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
install(FILES ${SAMPLE_FILES} DESTINATION share/doc/quorvane/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/quorvane)
install(FILES ${CMAKE_SOURCE_DIR}/dist/quorvane.bash-completion
        DESTINATION share/bash-completion/completions RENAME quorvane)

# The manual page renders without a warning.
find_program(GROFF groff REQUIRED)
add_test(NAME man_page_lint
         COMMAND sh -c "out=$(${GROFF} -man -ww -z \"$1\" 2>&1); printf '%s' \"$out\"; test -z \"$out\"" sh
                 ${CMAKE_BINARY_DIR}/quorvane.1)
# The bash completion offers the options and folders.
add_test(NAME bash_completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/test_completion.sh ${CMAKE_SOURCE_DIR}/dist/quorvane.bash-completion)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen reader for a publication of text chapters")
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
