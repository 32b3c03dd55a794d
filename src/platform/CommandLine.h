#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A parsed command line: the positional list (argument 0 included, one level
// of surrounding double quotes removed) and the switch table (lower-cased
// names without leading "-" and "/"; a later value replaces an earlier one).
// A switch's name ends at its first "=" or ":", so "-mode:t" and "mode=t"
// both give mode = "t".
class TNxParams {
 public:
  // From the process's own command line.
  TNxParams();
  explicit TNxParams(std::string_view text);

  bool HasParam(std::string_view name) const;
  // The value, or an empty text when the switch is absent.
  std::string GetParam(std::string_view name) const;
  void Clear();

  const std::vector<std::string>& Positional() const { return positional_; }
  const std::map<std::string, std::string>& Switches() const { return switches_; }

  // Lower-cased, leading "-" characters removed, then leading "/" characters.
  static std::string NormaliseName(std::string_view name);

 private:
  void Parse(std::string_view text);

  std::vector<std::string> positional_;
  std::map<std::string, std::string> switches_;
};

// One level of surrounding double quotes removed (only when the text is at
// least two characters long and both begins and ends with one); inside, each
// doubled double quote becomes one.
std::string RemoveQuotes(std::string_view text);
// Double quotes around the text, inner double quotes doubled.
std::string AddQuotes(std::string_view text);

// Splits a parameter text into program arguments: blanks separate, double
// quotes group (and are removed), a doubled quote inside quotes is one quote.
std::vector<std::string> SplitArguments(std::string_view text);
// The reverse, as the process's command line is shown to TNxParams: an
// argument with blanks or quotes is quoted; a switch ("-name:value",
// "/name=value") has only its value quoted.
std::string JoinArguments(const std::vector<std::string>& argv);

// The process's complete command line, executable path first.
std::string ProcessCommandLine();

}  // namespace velmora
