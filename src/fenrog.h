// fenrog: association mapping by multi-marker allele patterns.
// Shared declarations: the run settings, the data set, the output
// channels, the message context and every function used across modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "config/settings.h"

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "input/alleles.h"
#include "input/dataset.h"

// ---------------------------------------------------------------------------
// Settings

// The settings of the run. (The start-up writes them through
// process_settings(); the layers read them through settings().)
const Settings &settings();
Settings &process_settings();

// ---------------------------------------------------------------------------
// The data set

// The data set of the run: the run driver installs it, the layers read it
// through data().
const Dataset &data();
void use_dataset(const Dataset *data);

