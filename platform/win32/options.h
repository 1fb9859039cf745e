// Program options shared by the stand-ins: "--name value" pairs and flags from the command line,
// with environment variables QX_<NAME> (upper case, '-' as '_') as a fallback. A stand-in reads
// the options it knows; nobody needs to edit main() to add one.
#pragma once
#include <string>

void optionsParse(int argc, char** argv);  // replaces earlier options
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
