// What every fuzzing harness shares: a working folder of its own, input
// files written there, and one run of a parser per input with the run's
// state restored afterwards. An error of the input ends the parser with
// its RunEnd, as it ends a run; the harness catches it and goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/cline.h"
#include "config/param.h"
#include "fenrog.h"
#include "input/reader.h"
#include "input/text.h"

// Moves into a new temporary folder and takes the settings' defaults
// (called by the LLVMFuzzerInitialize that every harness shares).
void harness_init();
// Writes bytes to a file of the working folder.
void write_input(const char *name, const uint8_t *data, size_t size);
void write_input(const char *name, const std::string &text);

// The default settings and a fresh context; and after an input, every
// block, name and data set released.
void restore_run_state();
void release_run_state();

// Runs body from the default settings; afterwards everything is released,
// so that each input starts alike.
template <typename Body>
void run_input(Body body) {
  restore_run_state();
  try {
    body();
  } catch (const RunEnd &) {
  }
  release_run_state();
}
