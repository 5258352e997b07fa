# Writes a C++ source that holds one file's bytes as a std::string_view constant.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<qualified constant> -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${NAME}")
set(namespace "${CMAKE_MATCH_1}")
set(constant "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.tmp"
  "// Made by the build from ${INPUT}; not edited by hand.\n"
  "#include <string_view>\n\n"
  "namespace ${namespace} {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes} 0};\n"
  "}  // namespace\n"
  "extern const std::string_view ${constant};\n"
  "const std::string_view ${constant}{kBytes, sizeof(kBytes) - 1};\n"
  "}  // namespace ${namespace}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
