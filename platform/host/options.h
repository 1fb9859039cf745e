// Program options shared by the stand-ins: "--name value" pairs and flags from the command line,
// with environment variables QX_<NAME> (upper case, '-' as '_') as a fallback. Every program
// parses its command line against the table of options it takes (its own and the groups of the
// stand-ins it uses), so that an unknown option is refused and --help lists exactly the table.
// The stand-ins read their options by name.
#pragma once
#include <string>
#include <vector>

// One option: "--name" alone (a flag: arg empty) or "--name ARG" / "--name=ARG".
struct OptionSpec {
  std::string name;
  std::string arg;   // the value's name in the usage text ("N", "DIR"); empty for a flag
  std::string help;  // the usage text; '\n' continues it on the next line
  // A whole number in [min, max] (decimal or 0x hex), refused otherwise.
  bool number = false;
  long long min = 0, max = 0;
};
using OptionList = std::vector<OptionSpec>;

// What a program takes on its command line.
struct ProgramOptions {
  std::string program;     // its name in messages and the usage line
  std::string summary;     // printed under the usage line; may be empty
  std::string positional;  // usage of the arguments that are not options ("DIR"); empty: none
  OptionList options;      // --help is always taken and listed first
  ProgramOptions& add(const OptionList& more) {
    options.insert(options.end(), more.begin(), more.end());
    return *this;
  }
};

// Parses the command line against the program's table (replacing earlier options). Returns -1
// when the program goes on. Otherwise the program ends with the returned status: 0 after --help
// (the usage on standard output); 2 for an unknown option, a missing value, a value given to a
// flag, a number out of its range or an argument the program does not take (a line saying
// which and the usage on standard error). "--" ends the options.
int optionsParse(int argc, char** argv, const ProgramOptions& program);
std::string optionsUsage(const ProgramOptions& program);
// For a program's own checks after parsing: prints "<program>: <why>" and the usage on
// standard error and returns 2.
int optionsRefuse(const ProgramOptions& program, const std::string& why);

void optionsClear();
void optionsSet(const std::string& name, const std::string& value);  // tests
// The value of --name, else $QX_NAME, else null.
const char* optionValue(const char* name);
// True when --name was given (as a flag or with a value), or $QX_NAME is set and not "0".
bool optionFlag(const char* name);
int optionInt(const char* name, int fallback);
// Arguments that were not options, in order.
int optionPositionalCount();
const char* optionPositional(int index);
