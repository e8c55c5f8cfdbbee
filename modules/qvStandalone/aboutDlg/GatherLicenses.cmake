# Writes OUTPUT: the notices of the libraries Lumetra contains, taken from
# the copyright files their Debian packages install.
set(libraries
    "Qt 5 (user interface, network, database)|libqt5core5a"
    "Qt SVG (pictures and icons)|libqt5svg5"
    "LibRaw (camera raw decoding)|libraw20"
    "Exiv2 (EXIF metadata)|libexiv2-27"
    "LibTIFF (DNG output)|libtiff6"
    "Lensfun (lens corrections)|liblensfun1"
    "libjpeg-turbo (JPEG input and output)|libjpeg62-turbo"
    "zlib (compression)|zlib1g")

set(text "Orvo Lumetra contains the following libraries. Each is used under its own licence, given in full below.\n")
foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 title)
    string(APPEND text "\n  - ${title}")
endforeach()
string(APPEND text "\n")

foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 title)
    list(GET parts 1 package)
    set(file "/usr/share/doc/${package}/copyright")
    string(APPEND text "\n\n==================== ${title} ====================\n\n")
    if(EXISTS "${file}")
        file(READ "${file}" notice)
        string(APPEND text "${notice}")
    else()
        message(WARNING "No copyright file for ${package}: its notice is missing from licenses.txt")
        string(APPEND text "See the copyright file of the Debian package ${package}.\n")
    endif()
endforeach()

file(WRITE "${OUTPUT}" "${text}")
