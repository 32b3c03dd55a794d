// xlgc: the build's language compiler. Turns a words source of lang/words
// into the language file that the installer's built-in tables embed:
//
//   xlgc WORDS OUT.xlg NAME LGID
//
// It links the language layer only, so that every program, xpack among them,
// can embed the tables it builds. Not shipped; `xpack lang` does the same for
// people.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "lang/LgFileBuilder.h"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 5) {
    std::cerr << "usage: xlgc WORDS OUT.xlg NAME LGID\n";
    return 2;
  }
  const std::string lgidText = argv[4];
  uint32_t lgid = 0;
  const auto [end, ec] = std::from_chars(lgidText.data(), lgidText.data() + lgidText.size(), lgid);
  if (ec != std::errc() || end != lgidText.data() + lgidText.size() || lgid == 0) {
    std::cerr << "xlgc: '" << lgidText << "' is not a language number\n";
    return 2;
  }
  std::string error;
  if (!BuildLanguageFile(argv[1], argv[2], {argv[3], lgid}, error)) {
    std::cerr << "xlgc: " << error << '\n';
    return 1;
  }
  return 0;
}
