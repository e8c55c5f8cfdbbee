# Installs the menu entry with the executable's full installed path, so that the
# menu and "Open with" start the program from any prefix, also one whose bin
# folder is not on PATH. It runs at install time, when the prefix is final
# (`cmake --install --prefix` may change it after configuring).
#
# In: LUM_DESKTOP_SOURCE (the entry to install), LUM_DESKTOP_BINDIR and
# LUM_DESKTOP_DATADIR (relative to CMAKE_INSTALL_PREFIX, or absolute),
# LUM_DESKTOP_WORK (a scratch folder). DESTDIR is honoured by file(INSTALL).

function(lum_install_desktop_entry)
    foreach(var LUM_DESKTOP_SOURCE LUM_DESKTOP_BINDIR LUM_DESKTOP_DATADIR LUM_DESKTOP_WORK)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${var} is not set")
        endif()
    endforeach()

    set(bindir "${LUM_DESKTOP_BINDIR}")
    if(NOT IS_ABSOLUTE "${bindir}")
        set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
    endif()
    set(datadir "${LUM_DESKTOP_DATADIR}")
    if(NOT IS_ABSOLUTE "${datadir}")
        set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
    endif()
    set(program "${bindir}/Lumetrav1")
    if(program MATCHES "[\n\r]")
        message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break: ${program}")
    endif()

    # A path with a character the Exec key reserves is quoted as a whole, with
    # \ " ` $ escaped inside the quotes, and % doubled; then the value itself
    # escapes its backslashes. Any other path stays bare: xdg-open without a
    # known desktop takes the first word as it stands, quotes included.
    string(REPLACE "\\" "\\\\" quoted "${program}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    set(exec "\"${quoted}\"")
    if(NOT program MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
        string(REPLACE "%" "%%" exec "${program}")
    endif()

    file(READ "${LUM_DESKTOP_SOURCE}" entry)
    string(FIND "${entry}" "\nExec=Lumetrav1 " at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${LUM_DESKTOP_SOURCE} has no Exec=Lumetrav1 line")
    endif()
    string(REPLACE "\nExec=Lumetrav1 " "\nExec=${exec} " entry "${entry}")

    get_filename_component(name "${LUM_DESKTOP_SOURCE}" NAME)
    file(MAKE_DIRECTORY "${LUM_DESKTOP_WORK}")
    file(WRITE "${LUM_DESKTOP_WORK}/${name}" "${entry}")
    file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${LUM_DESKTOP_WORK}/${name}")
endfunction()

lum_install_desktop_entry()
