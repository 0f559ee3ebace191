include(GoogleTest)

# Test code is compiled without optimisation: it runs little of its own (the code it proves is
# the libraries', built as the program's), and unoptimised it compiles in two thirds of the
# time, which is most of the build.
function(qv_test_compile_options target)
    target_compile_options(${target} PRIVATE -O0)
endfunction()

# Runs moc over a target only when one of its sources (or the header beside a source) declares
# a QObject, the same files moc's own scan looks at. A target without one would still get a
# generated step, an empty unit to compile, and its compiles would wait for everything it links.
function(qv_automoc target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needs_moc OFF)
    foreach(src ${sources})
        if(src MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
        get_filename_component(stem ${src} NAME_WLE)
        get_filename_component(dir ${src} DIRECTORY)
        foreach(file ${src} ${dir}/${stem}.h)
            if(EXISTS ${file})
                file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|\\.moc\"")
                if(hits)
                    set(needs_moc ON)
                endif()
            endif()
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ${needs_moc})
endfunction()

# Applies qv_automoc to every target built under a directory, once all are defined.
function(qv_automoc_where_needed dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            get_target_property(automoc ${target} AUTOMOC)
            if(automoc)
                qv_automoc(${target})
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        qv_automoc_where_needed(${subdir})
    endforeach()
endfunction()

# qv_unity_build(<target> [ALONE <files...>])
# Compiles a library's sources eight to a unit, so the Qt headers they share are read once per
# unit rather than once per file. A unit is the sources one after another in one file, so what
# one source declares for itself is seen by the sources after it. The rule for every source of
# a target built this way:
#   - a name in an unnamed namespace, a file's static or a macro must not also be defined by
#     another source of the target: in a shared unit the two clash or, worse, overload each
#     other silently (a macro a shared header reads changes that header for the rest of the
#     unit); a using-directive at file scope reaches the sources after it;
#   - a class with linkage (a public class's Impl, say) must not have a member or base of a
#     type from an unnamed namespace: compiled in a unit, the source is no longer the main file
#     and GCC warns that the class has a member of internal linkage (-Wsubobject-linkage).
# A source that must break the rule stands ALONE. The units are formed in the order of the
# sources, so a new file can bring two old ones together: build before committing.
# Configured with -DQV_UNITY_BUILD=OFF every source compiles on its own, as a check of the
# rule and for a compile database (compile_commands.json) with a command for every source:
# with units, it holds the units' commands instead of their sources'.
option(QV_UNITY_BUILD "Compile the libraries' sources eight to a unit" ON)
function(qv_unity_build target)
    cmake_parse_arguments(U "" "" "ALONE" ${ARGN})
    if(NOT QV_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(U_ALONE)
        set_source_files_properties(${U_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# The Qt test main (a QApplication before the cases run) is compiled once and linked by every
# GUI test program.
function(qv_test_main_library)
    if(NOT TARGET qv_test_main_gui)
        add_library(qv_test_main_gui OBJECT ${CMAKE_SOURCE_DIR}/tests/support/qt_gtest_main.cpp)
        qv_test_compile_options(qv_test_main_gui)
        target_link_libraries(qv_test_main_gui PRIVATE Qt6::Widgets GTest::gtest)
    endif()
endfunction()

# qv_add_test_support(NAME <name> SOURCES <files...> LIBS <targets...>)
# A test folder's shared support files, compiled once into an object library that each of the
# folder's test programs links (pass it in qv_add_test's LIBS), as one translation unit.
function(qv_add_test_support)
    cmake_parse_arguments(S "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_library(${S_NAME} OBJECT ${S_SOURCES})
    set_target_properties(${S_NAME} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD}
                                               UNITY_BUILD_BATCH_SIZE 0)
    qv_test_compile_options(${S_NAME})
    target_link_libraries(${S_NAME} PUBLIC ${S_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(${S_NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# The real displays of a CTest run (tests/support/on-display): the fixture "qv_displays" opens
# the run's pool of displays before the first case that needs one and ends them after the last,
# also when a single case is run (ctest -R). Each case takes a display no other case holds.
function(qv_display_fixture)
    get_property(done GLOBAL PROPERTY qv_display_fixture)
    if(done)
        return()
    endif()
    set_property(GLOBAL PROPERTY qv_display_fixture ON)
    set(script ${CMAKE_SOURCE_DIR}/tests/support/on-display)
    add_test(NAME displays:open COMMAND ${script} --pool-start)
    add_test(NAME displays:close COMMAND ${script} --pool-stop)
    set_tests_properties(displays:open PROPERTIES FIXTURES_SETUP qv_displays)
    set_tests_properties(displays:close PROPERTIES FIXTURES_CLEANUP qv_displays)
    set_tests_properties(displays:open displays:close PROPERTIES
        ENVIRONMENT QV_DISPLAY_POOL=${CMAKE_BINARY_DIR}/displays
        LABELS display
        TIMEOUT 60)
endfunction()

# qv_register_cases(<target> TIMEOUT <seconds> [DISPLAY] [DISPLAY_CASES <gtest filter>]
#                   [NO_OFFSCREEN])
# Registers each case of a GoogleTest program with CTest: on Qt's offscreen platform (unless
# NO_OFFSCREEN), and with DISPLAY once more on a real display (Xvfb with openbox, one case at a
# time on it, from the run's pool: qv_display_fixture), named display:<case> and labelled
# "display". DISPLAY_CASES (a GoogleTest filter, "Suite.*:Other.Case") takes only the cases that
# depend on the display there, and implies DISPLAY. Each property takes one value: a list here
# would be split into properties of its own by the discovery.
function(qv_register_cases target)
    cmake_parse_arguments(R "DISPLAY;NO_OFFSCREEN" "TIMEOUT;DISPLAY_CASES" "" ${ARGN})
    if(R_DISPLAY_CASES)
        set(R_DISPLAY ON)
    else()
        set(R_DISPLAY_CASES "*")
    endif()
    set_target_properties(${target} PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/on-display)
    if(NOT R_NO_OFFSCREEN)
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                       TIMEOUT ${R_TIMEOUT})
    endif()
    if(R_DISPLAY)
        qv_display_fixture()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${R_DISPLAY_CASES}"
            TEST_PREFIX "display:"
            PROPERTIES ENVIRONMENT QV_REAL_DISPLAY=1
                       ENVIRONMENT_MODIFICATION QV_DISPLAY_POOL=set:${CMAKE_BINARY_DIR}/displays
                       FIXTURES_REQUIRED qv_displays
                       LABELS display
                       TIMEOUT ${R_TIMEOUT})
    endif()
endfunction()

# qv_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [DISPLAY]
#             [DISPLAY_CASES <gtest filter>] [NO_OFFSCREEN])
# Builds one GoogleTest executable into build/tests and registers its cases with CTest.
# GUI tests get a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) before the
# cases run; DISPLAY, DISPLAY_CASES and NO_OFFSCREEN as for qv_register_cases.
# Per-program options of a test folder's loop: the display cases a folder lists in
# display_<stem> (run again on a real display), and the fault shim beneath the store for the
# programs whose names match shim_regex.
function(qv_test_program_options out stem shim_regex)
    set(options)
    if(DEFINED display_${stem})
        list(APPEND options DISPLAY_CASES "${display_${stem}}")
    endif()
    set(shim)
    if(stem MATCHES "${shim_regex}")
        set(shim qv_faultshim SQLite::SQLite3)
    endif()
    set(${out} "${options}" PARENT_SCOPE)
    set(${out}_shim "${shim}" PARENT_SCOPE)
endfunction()

function(qv_add_test)
    cmake_parse_arguments(T "GUI;DISPLAY;NO_OFFSCREEN" "NAME;DISPLAY_CASES" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    qv_test_compile_options(${T_NAME})
    if(T_GUI)
        qv_test_main_library()
        target_link_libraries(${T_NAME} PRIVATE qv_test_main_gui ${T_LIBS} Qt6::Widgets
                                                GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${T_NAME} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${QV_PROGRAM_DIR};${CMAKE_BINARY_DIR}/lib")
    set(options)
    if(T_DISPLAY)
        list(APPEND options DISPLAY)
    endif()
    if(T_NO_OFFSCREEN)
        list(APPEND options NO_OFFSCREEN)
    endif()
    if(T_DISPLAY_CASES)
        list(APPEND options DISPLAY_CASES "${T_DISPLAY_CASES}")
    endif()
    qv_register_cases(${T_NAME} TIMEOUT 300 ${options})
endfunction()
