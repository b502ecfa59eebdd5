// What every fuzzing harness shares: a working folder of its own, input
// files written there, and for each input one run of fenrog on it (the
// parser's and then a capped analysis with every writer), from a fresh
// state of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Moves into a new temporary folder (called by the LLVMFuzzerInitialize
// that every harness shares).
void harness_init();
// Writes bytes to a file of the working folder.
void write_input(const char *name, const uint8_t *data, size_t size);
void write_input(const char *name, const std::string &text);

// The switches that send every report, table, the plot and the messages
// to /dev/null, so that each writer runs.
extern const std::vector<std::string> ALL_OUTPUTS;
// The settings of an analysis for the parser harnesses (before the data
// set, which may change them by its own parameter lines): patterns of up
// to 3 markers with one gap, 5 permutations.
extern const std::vector<std::string> ANALYSIS;

// Runs fenrog on `args` (those after the program name) with the analysis
// capped once every source has set the settings: patterns of at most 3
// markers and gaps of at most 3, at most 5 permutations, one thread, a
// pattern list of at most 50, a memory quota of at most 512 MiB, every
// output named as a file on /dev/null. An exit status other than 0, 255
// and 141, or an accounted block not given back, aborts (a finding).
void run_capped(const std::vector<std::string> &args);
