/*
 * Defines a data set's counts and array pointers as globals, which are zero and null until some
 * code fills them.
 */
#include "data.h"

#include <cstdlib>

int32_t ngenos = 0;
int32_t nmarkers = 0;
int32_t naff = 0;
int32_t nctr = 0;
allele_t *allele1 = nullptr;
allele_t *allele2 = nullptr;
unsigned char *status = nullptr;
char **mk_name = nullptr;
int32_t *mk_name_length = nullptr;
int32_t max_mk_name_length = 0;
int32_t *mk_pos = nullptr;
int32_t *mk_field_width = nullptr;

// TODO(data): the reader.
void read_data(const char *) { abort(); }
void dispose_data() {}
