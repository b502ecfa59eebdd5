// Run control: the run sequence, from the start-up to the end of the run.
#pragma once

#include "config/settings.h"

// The whole run (or fenrog merge); returns the exit status.
int run_fenrog(int argc, char **argv);
// The same with a change of the settings once every source has set them,
// before they are checked (the fuzzing harnesses cap the analysis there;
// a merge takes its settings from the parts and has none).
using SettingsHook = void (*)(Settings &settings);
int run_fenrog(int argc, char **argv, SettingsHook hook);
