# Installs the menu entry into a scratch root under a prefix that needs quoting
# and checks that it names the installed program by its full path, that the
# rest of the entry is as written, and that the result is a valid entry.
# In: LUM_DESKTOP_SOURCE, LUM_DESKTOP_VALIDATE, LUM_TEST_DIR.

set(root "${LUM_TEST_DIR}/root")
file(REMOVE_RECURSE "${LUM_TEST_DIR}")
set(ENV{DESTDIR} "${root}")
set(CMAKE_INSTALL_PREFIX "/opt/Raw $Photos 100%")
set(LUM_DESKTOP_BINDIR bin)
set(LUM_DESKTOP_DATADIR share)
set(LUM_DESKTOP_WORK "${LUM_TEST_DIR}/work")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/InstallDesktopEntry.cmake")

set(installed "${root}/opt/Raw $Photos 100%/share/applications/lumetrav1.desktop")
if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
endif()
file(READ "${installed}" entry)
file(READ "${LUM_DESKTOP_SOURCE}" source)
set(expected "Exec=\"/opt/Raw \\\\$Photos 100%%/bin/Lumetrav1\" %F")
string(FIND "${entry}" "\n${expected}\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "expected the line\n${expected}\nin\n${entry}")
endif()
string(REPLACE "\n${expected}\n" "\nExec=Lumetrav1 %F\n" back "${entry}")
if(NOT back STREQUAL source)
    message(FATAL_ERROR "lines other than Exec changed:\n${entry}")
endif()

if(LUM_DESKTOP_VALIDATE)
    execute_process(COMMAND "${LUM_DESKTOP_VALIDATE}" "${installed}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate: ${out}")
    endif()
endif()
