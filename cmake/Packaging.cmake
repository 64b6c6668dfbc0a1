# Desktop integration, the man page, bash completion and the Debian package.
set(packaging ${PROJECT_SOURCE_DIR}/orvanta/packaging)
set(appId org.orvanta.Orvanta)

configure_file(${packaging}/${appId}.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/${appId}.metainfo.xml @ONLY)
install(FILES ${packaging}/${appId}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${appId}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/${appId}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/orvanta-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orvanta-cli)

# Running a batch as a Slurm job array; the submit script finds the task script beside itself.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/farm/orvanta-slurm-array ${PROJECT_SOURCE_DIR}/scripts/farm/orvanta-slurm-task
                 ${PROJECT_SOURCE_DIR}/scripts/farm/orvanta-farm-summary
        DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page is orvanta-cli's own --help and --version, so it cannot drift from the program.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    set(manSource ${CMAKE_BINARY_DIR}/packaging/orvanta-cli.1)
    set(manPage ${manSource}.gz)
    add_custom_command(
        OUTPUT ${manPage}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${HELP2MAN} --no-info --no-discard-stderr --name "batch transcoder for the Quorvex Pro encoding core"
                --section 1 --output ${manSource} $<TARGET_FILE:orvanta-cli>
        # Compressed, without a time stamp, as Debian keeps man pages.
        COMMAND gzip -9nf ${manSource}
        DEPENDS orvanta-cli
        COMMENT "Making the orvanta-cli man page"
        VERBATIM)
    add_custom_target(orvanta-cli-man ALL DEPENDS ${manPage})
    install(FILES ${manPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man is missing: no man page for orvanta-cli (scripts/install-deps.sh installs it)")
endif()

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGE_CONTACT "The Orvanta developers <orvanta@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch transcoder for the Quorvex Pro encoding core")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvanta transcodes queues of media files through Quorvex Pro scenes, one at a time or several at once, "
    "with a desktop window and the orvanta-cli command line. The package carries the reference core and the "
    "Designer in /usr/lib/quorvexpro.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The core is loaded at run time, so the libraries it needs are named by hand next to what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
# The farm scripts: the summary is Python, the submission needs a Slurm client.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, slurm-client")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_GENERATOR DEB)
include(CPack)
