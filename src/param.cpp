/*
 * Defines the program's global settings with the values they hold until something assigns them.
 * All the initializers are constants, so the values stand before the constructor of any global
 * object can run. The variables have external linkage and no locking: an assignment anywhere
 * changes the one copy that all readers share.
 */
#include "param.h"

#include <cstdlib>

// ---------------------------------------------------------------------------
// Settings and their defaults

double min_chi2 = -1.0;
int32_t npermu = 0;
int32_t max_length = 0;
int32_t max_gaps = 0;
int32_t max_gap_length = 0;
int32_t min_freq = 2;
uint32_t rndseed = 0;
int32_t input_format = 1;
int32_t matching_mode = 1;
int32_t pattern_mode = 0;
int32_t positive_only = 1;
char field_separator = '\0';
const char *status_label = nullptr;
const char *first_marker_label = nullptr;
const char *last_marker_label = nullptr;
int32_t field_spacing = 1;
int32_t marker_output = 1;
int32_t pattern_info = 0;
int32_t nd_step = 1;
int32_t pattern_list_size = 200;
int32_t precision = 4;
int32_t title_line = 1;
int32_t header = 1;
int32_t status_field = 1;
// -1 lies below every 0-based index, so it cannot be mistaken for a real marker.
int32_t first_marker = -1;
int32_t last_marker = -1;
const char *label_a = "a";
const char *label_c = "c";
int32_t lfile = 1;
int32_t rfile = 1;
int32_t nfile = 0;
int32_t mfile = 1;
const char *lf_name = nullptr;
const char *rf_name = nullptr;
const char *nf_name = nullptr;
const char *mf_name = nullptr;
const char *df_name = nullptr;
int32_t min_matching = 0;
int32_t max_missing = 0;
double max_missing_prop = 0.0;
// Without an initializer, static storage still makes every entry null at start.
const char *path[MAX_PATH_DIRS];
int32_t path_length = 0;

char fnbuf[FNBUF_SIZE];

// TODO(config): parameter file reading.
void read_parameters(const char *) { abort(); }
void read_datafile_parameters(const char *) {}
void parse_param_line(char *, const char *) { abort(); }
