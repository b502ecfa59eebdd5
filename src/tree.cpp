/*
 * Starts two pattern counters at zero and gives the pattern functions bodies that do nothing or
 * end the process through abort(), without returning.
 */
#include "tree.h"

#include <cstdlib>

int32_t npatterns = 0;
int32_t nallpatterns = 0;

// TODO(tree): the pattern tree.
void alloc_tree() {}
void free_tree() {}
void free_patterns() {}
void build_tree(int32_t) { abort(); }
void calculate_scores(const unsigned char *, int32_t **) { abort(); }
void alloc_pattern_list() {}
void find_patterns(int32_t, const unsigned char *) { abort(); }
void finalize_pattern_list() {}
const ListedPattern *get_pattern(int32_t) { abort(); }
void free_pattern_list() {}
