// The program entry.
#include "run/main.h"

int main(int argc, char **argv) { return run_fenrog(argc, argv); }
