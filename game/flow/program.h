// The program as main() runs it: options, window stand-in set-up, then WinMain. Returns the
// process exit code (2 for a bad command line).
#pragma once

int skidoraMain(int argc, char** argv);
