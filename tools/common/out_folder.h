// The folder a tool writes into (its --out DIR or --out-dir DIR): made, with its parents, when it
// is missing, as a user naming a new folder for the pictures expects.
#pragma once
#include <string>

// True when `dir` is a folder now (an empty name is the working directory); otherwise false after
// "PROGRAM: cannot make the folder DIR: REASON" on standard error.
bool makeOutFolder(const char* program, const std::string& dir);
