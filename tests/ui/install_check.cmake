# Installs the build into a fresh prefix and checks that a desktop finds what it needs:
# the program, the help it opens, the icon and the desktop entry pointing at the program.
# cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/tarnwick share/tarnwick/help/tw3.1.html share/tarnwick/help/prefetch.html
             share/tarnwick/help/icons/tarnwick.svg
             share/icons/hicolor/scalable/apps/tarnwick.svg share/applications/tarnwick.desktop
             ${LIBDIR}/libtw3ie4.so ${LIBDIR}/libtw3ie3.so ${LIBDIR}/libtw_platform.so
             ${LIBDIR}/tarnwick-bridge share/tarnwick/extension/manifest.json)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/tarnwick.desktop entry)
if(NOT entry MATCHES "\nExec=/[^\n]*/tarnwick\n" OR NOT entry MATCHES "\nIcon=tarnwick\n")
    message(FATAL_ERROR "the desktop entry does not start the installed program:\n${entry}")
endif()
file(REMOVE_RECURSE ${PREFIX})
