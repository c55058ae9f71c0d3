# RE2 for the Win32 build, from the sources in third_party/re2. Its Unicode tables are made at
# build time from the system's Unicode data, as Debian builds its own package (so both builds
# match the same characters); the generators are RE2's own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(PERL_PROGRAM perl REQUIRED)
if(NOT EXISTS /usr/share/unicode/UnicodeData.txt)
  message(FATAL_ERROR "The Win32 build's RE2 needs the Unicode data (Debian package unicode-data)")
endif()
set(RE2_DIR ${PROJECT_SOURCE_DIR}/third_party/re2)
set(RE2_TABLES ${CMAKE_BINARY_DIR}/re2-tables)
add_custom_command(OUTPUT ${RE2_TABLES}/perl_groups.cc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RE2_TABLES}
  COMMAND ${PERL_PROGRAM} ${RE2_DIR}/re2/make_perl_groups.pl > ${RE2_TABLES}/perl_groups.cc
  DEPENDS ${RE2_DIR}/re2/make_perl_groups.pl VERBATIM)
foreach(table casefold groups)
  add_custom_command(OUTPUT ${RE2_TABLES}/unicode_${table}.cc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RE2_TABLES}
    COMMAND ${Python3_EXECUTABLE} ${RE2_DIR}/re2/make_unicode_${table}.py
            > ${RE2_TABLES}/unicode_${table}.cc
    DEPENDS ${RE2_DIR}/re2/make_unicode_${table}.py ${RE2_DIR}/re2/unicode.py
    WORKING_DIRECTORY ${RE2_DIR}/re2 VERBATIM)
endforeach()
set(RE2_SOURCES)
foreach(name bitstate compile dfa filtered_re2 mimics_pcre nfa onepass parse prefilter
             prefilter_tree prog re2 regexp set simplify stringpiece tostring)
  list(APPEND RE2_SOURCES ${RE2_DIR}/re2/${name}.cc)
endforeach()
add_library(re2 STATIC ${RE2_SOURCES} ${RE2_DIR}/util/rune.cc ${RE2_DIR}/util/strutil.cc
            ${RE2_TABLES}/perl_groups.cc ${RE2_TABLES}/unicode_casefold.cc
            ${RE2_TABLES}/unicode_groups.cc)
target_include_directories(re2 PUBLIC ${RE2_DIR})
# The definitions RE2's own build gives on Windows.
target_compile_definitions(re2 PRIVATE UNICODE _UNICODE STRICT NOMINMAX)
target_compile_options(re2 PRIVATE -w)
