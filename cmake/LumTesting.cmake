# Test and benchmark helpers.
#
# lum_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# builds one Qt Test executable and registers it with CTest. Every test runs
# offscreen, in the C.UTF-8 locale and UTC, with its own HOME and runtime
# folder (set up by LUM_TEST_MAIN), so it never sees a real profile.
set(LUM_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of real camera files used by the tests (tests skip without it)")

function(lum_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE lumTestSupport Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC;LUM_TESTDATA=${LUM_TESTDATA_DIR};LUM_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};${T_ENV}")
endfunction()

# lum_add_test_variant(<name> TEST <test> [FUNCTIONS <test functions...>]
# ENV <VAR=value...>) runs an existing test again, or only some of its test
# functions, with more or other environment settings.
function(lum_add_test_variant name)
    cmake_parse_arguments(V "" "TEST" "FUNCTIONS;ENV" ${ARGN})
    add_test(NAME ${name} COMMAND ${V_TEST} ${V_FUNCTIONS})
    get_test_property(${V_TEST} ENVIRONMENT environment)
    get_test_property(${V_TEST} TIMEOUT timeout)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment};${V_ENV}")
endfunction()

# Qt formats dates and numbers in the language the environment names, also
# without the C library's data for it; Arabic writes its own digits.
set(LUM_ARABIC_ENV "LANG=ar_EG.UTF-8;LC_ALL=ar_EG.UTF-8")

# lum_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>]): built with
# the project, run by hand only (never by CTest).
function(lum_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE LUM_TESTDATA_DIR="${LUM_TESTDATA_DIR}")
endfunction()
