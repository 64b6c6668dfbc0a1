# Desktop integration, the man pages, the documents, bash completion and the Debian package.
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

# The user documents, with the copyright and the changelog a Debian package carries.
set(docDir ${CMAKE_INSTALL_DATADIR}/doc/orvanta)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/cli.md ${PROJECT_SOURCE_DIR}/docs/events.schema.json
              ${PROJECT_SOURCE_DIR}/docs/farm.md ${PROJECT_SOURCE_DIR}/docs/scenes.md ${PROJECT_SOURCE_DIR}/docs/limits.md
              ${packaging}/copyright
        DESTINATION ${docDir})
configure_file(${packaging}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(orvanta-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${docDir})

# Each program's man page is its own --help, so that it cannot drift from the program; help2man adds the
# sections of orvanta/packaging/man/<include>.h2m.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    set(manPages)
    # name: the page's and the program's name; program: a target or a script; include: the .h2m file;
    # summary: the NAME line.
    function(orvanta_man_page name program include summary)
        set(source ${CMAKE_BINARY_DIR}/packaging/man/${name}.1)
        set(run ${program})
        if(TARGET ${program})
            set(run $<TARGET_FILE:${program}>)
        endif()
        add_custom_command(
            OUTPUT ${source}.gz
            # --help without a display or a core; the version is the project's (orvanta-cli's --version adds
            # FFmpeg's, which is no part of the page).
            COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0
                    ${HELP2MAN} --no-info --no-discard-stderr --name ${summary} --section 1
                    --version-string "${name} ${PROJECT_VERSION}" --include ${packaging}/man/${include}.h2m
                    --output ${source} ${run}
            # Compressed, without a time stamp, as Debian keeps man pages.
            COMMAND gzip -9nf ${source}
            DEPENDS ${program} ${packaging}/man/${include}.h2m
            COMMENT "Making the ${name} man page"
            VERBATIM)
        set(manPages ${manPages} ${source}.gz PARENT_SCOPE)
    endfunction()
    set(farm ${PROJECT_SOURCE_DIR}/scripts/farm)
    orvanta_man_page(orvanta orvanta orvanta "batch transcoder window for the Quorvex Pro encoding core")
    orvanta_man_page(orvanta-cli orvanta-cli orvanta-cli "batch transcoder for the Quorvex Pro encoding core")
    orvanta_man_page(Designer Designer designer "create and edit Quorvex Pro scenes")
    orvanta_man_page(orvanta-slurm-array ${farm}/orvanta-slurm-array farm "submit an orvanta-cli batch as a Slurm job array")
    orvanta_man_page(orvanta-slurm-task ${farm}/orvanta-slurm-task farm "one task of an orvanta-slurm-array submission")
    orvanta_man_page(orvanta-farm-summary ${farm}/orvanta-farm-summary farm "summarise an orvanta-slurm-array submission")
    add_custom_target(orvanta-man ALL DEPENDS ${manPages})
    install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man is missing: no man pages (scripts/install-deps.sh installs it)")
endif()

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGE_CONTACT "The Orvanta developers <orvanta@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch transcoder for the Quorvex Pro encoding core")
# Lines of at most 80 characters, as Debian's control files keep them; CPack puts the summary first.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvanta transcodes queues of media files through Quorvex Pro scenes, one at a\n"
    "time or several at once, with a desktop window and the orvanta-cli command\n"
    "line. The package carries the reference core and the Designer in\n"
    "/usr/lib/quorvexpro.")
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
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${packaging}/deb-without-ldconfig.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
