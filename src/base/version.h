// The program's version, as --version prints it.
#pragma once

#define FENROG_VERSION "2.0"
