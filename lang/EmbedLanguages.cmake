# Writes a C++ source that holds language files as byte arrays.
#   cmake -DOUTPUT=FILE.cpp -DDIR=FOLDER -DLANGUAGES=code|Name|LgID,... -P EmbedLanguages.cmake
# Each FOLDER/code.xlg becomes one entry of EmbeddedLanguages(), in the order given.
string(REPLACE "," ";" languages "${LANGUAGES}")
set(arrays "")
set(entries "")
foreach(entry IN LISTS languages)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 code)
  list(GET fields 1 name)
  list(GET fields 2 lgid)
  file(READ "${DIR}/${code}.xlg" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${DIR}/${code}.xlg is empty")
  endif()
  # 16 bytes (32 digits) per line.
  set(bytes "")
  foreach(at RANGE 0 ${digits} 32)
    string(SUBSTRING "${hex}" ${at} 32 line)
    if(NOT line STREQUAL "")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
      string(APPEND bytes "    ${line}\n")
    endif()
  endforeach()
  string(APPEND arrays "constexpr uint8_t k_${code}[] = {\n${bytes}};\n\n")
  string(APPEND entries "      {\"${name}\", ${lgid}, k_${code}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from lang/words by xlgc; not edited by hand.
#include <cstdint>
#include <span>

#include \"lang/EmbeddedLanguages.h\"

namespace velmora {
namespace {

${arrays}}  // namespace

std::span<const TXEmbeddedLanguage> EmbeddedLanguages() {
  static constexpr TXEmbeddedLanguage kAll[] = {
${entries}  };
  return kAll;
}

}  // namespace velmora
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
