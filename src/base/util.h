// Runtime support: messages and error context, the name pool, accounted
// memory, field scanning and allele codes.
#pragma once

#include "fenrog.h"

// Bytes of the name pool in use.
extern int namepool_fill;

// Size of the hidden header in front of every accounted block (the
// block's size and its links in the list of blocks held, rounded up
// to the strictest alignment).
constexpr size_t MEM_HEADER_SIZE = 2 * alignof(std::max_align_t);
