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
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"
#include "input/reader.h"
#include "input/text.h"

// Moves into a new temporary folder (called by the LLVMFuzzerInitialize
// that every harness shares).
void harness_init();
// Writes bytes to a file of the working folder.
void write_input(const char *name, const uint8_t *data, size_t size);
void write_input(const char *name, const std::string &text);

// A fresh context; and after an input, every block and name released.
void restore_run_state();
void release_run_state();

// Runs body(settings) from the default settings; afterwards everything is
// released, so that each input starts alike.
template <typename Body>
void run_input(Body body) {
  restore_run_state();
  try {
    Settings settings;
    body(settings);
  } catch (const RunEnd &) {
  }
  release_run_state();
}
