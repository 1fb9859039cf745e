// Where a host finds a module it loads by default: in the build's lib folder beside the
// program's bin folder.
#pragma once
#include <string>

// "<the program's folder>/../lib/<name>", or name alone when the program's path is unknown.
std::string moduleBesideProgram(const std::string& name);
