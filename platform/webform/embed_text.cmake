# Writes a C++ header that holds a text file's bytes as a raw string literal:
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -P embed_text.cmake
# The header is rewritten only when its text changes, so an untouched input
# rebuilds nothing.
file(READ "${INPUT}" text)
set(delimiter "ormi_embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end )${delimiter}\"")
endif()
get_filename_component(source "${INPUT}" NAME)
set(header "#pragma once\n// Made at build time from ${source}, as it is; edit that file.\n")
string(APPEND header "#include <string_view>\n\nnamespace ormi {\n\n")
string(APPEND header "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n")
string(APPEND header "\n}  // namespace ormi\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
