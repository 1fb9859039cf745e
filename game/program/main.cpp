// The program's entry on this host.
#include "game/program/program.h"

int main(int argc, char** argv) { return skidoraMain(argc, argv); }
