// A stream that writes what it is given to two others.
#pragma once

#include <cstdio>

// A stream whose writes go to `first` (nullptr: nowhere) and then to
// `second`, each at once (the stream holds nothing back), so that they
// keep their places among the other writes to either. Write errors stay
// with those two streams, for their own checks. nullptr when none can be
// made.
FILE *open_tee(FILE *first, FILE *second);
