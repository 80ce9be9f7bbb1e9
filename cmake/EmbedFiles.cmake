# cmake -DOUTPUT=<file.cpp> -DHEADER=<header> -DFUNCTION=<name> -DFOLDER=<dir> -P EmbedFiles.cmake
#
# Writes a source defining `const std::vector<TInstallFile>& FUNCTION()`:
# every file of FOLDER (not recursive), by name, with its bytes exactly as
# stored, so what is embedded never depends on the checkout at run time.
file(GLOB files LIST_DIRECTORIES false "${FOLDER}/*")
list(SORT files)
set(body "")
set(entries "")
set(index 0)
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND entries "      {\"${name}\", std::string(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${FOLDER} by cmake/EmbedFiles.cmake: do not edit.\n#include \"${HEADER}\"\n\nnamespace {\n\n${body}\n}  // namespace\n\nconst std::vector<TInstallFile>& ${FUNCTION}() {\n  static const std::vector<TInstallFile> files{\n${entries}  };\n  return files;\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
