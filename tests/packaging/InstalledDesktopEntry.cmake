# Installs the menu entry into a scratch root under several prefixes and
# checks that it names the installed program by its full path, quoted only
# where the path needs it, that the rest of the entry is as written, and that
# the result is a valid entry.
# In: LUM_DESKTOP_SOURCE, LUM_DESKTOP_VALIDATE, LUM_TEST_DIR.

set(root "${LUM_TEST_DIR}/root")
file(REMOVE_RECURSE "${LUM_TEST_DIR}")
set(ENV{DESTDIR} "${root}")
set(LUM_DESKTOP_BINDIR bin)
set(LUM_DESKTOP_DATADIR share)
set(LUM_DESKTOP_WORK "${LUM_TEST_DIR}/work")

# The installed entry of `prefix` holds `expected` as its Exec line.
function(check_entry prefix expected)
    set(installed "${root}${prefix}/share/applications/lumetrav1.desktop")
    if(NOT EXISTS "${installed}")
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
    file(READ "${installed}" entry)
    file(READ "${LUM_DESKTOP_SOURCE}" source)
    string(FIND "${entry}" "\n${expected}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected the line\n${expected}\nin\n${entry}")
    endif()
    string(REPLACE "\n${expected}\n" "\nExec=Lumetrav1 %F\n" back "${entry}")
    if(NOT back STREQUAL source)
        message(FATAL_ERROR "lines other than Exec changed:\n${entry}")
    endif()
    if(LUM_DESKTOP_VALIDATE)
        execute_process(COMMAND "${LUM_DESKTOP_VALIDATE}" "${installed}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                        ERROR_VARIABLE out)
        if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
            message(FATAL_ERROR "desktop-file-validate: ${out}")
        endif()
    endif()
endfunction()

# A prefix that needs quoting; the script installs on inclusion.
set(CMAKE_INSTALL_PREFIX "/opt/Raw $Photos 100%")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/InstallDesktopEntry.cmake")
check_entry("${CMAKE_INSTALL_PREFIX}" "Exec=\"/opt/Raw \\\\$Photos 100%%/bin/Lumetrav1\" %F")

# Paths without a reserved character stay bare, a per cent sign doubled.
foreach(row "/usr/local|Exec=/usr/local/bin/Lumetrav1 %F" "/opt/50%off|Exec=/opt/50%%off/bin/Lumetrav1 %F"
            "/opt/x~y|Exec=\"/opt/x~y/bin/Lumetrav1\" %F" "/opt/l(1)|Exec=\"/opt/l(1)/bin/Lumetrav1\" %F")
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} prefix)
    math(EXPR rest "${bar} + 1")
    string(SUBSTRING "${row}" ${rest} -1 expected)
    set(CMAKE_INSTALL_PREFIX "${prefix}")
    lum_install_desktop_entry()
    check_entry("${prefix}" "${expected}")
endforeach()
