// Runtime support: messages and error context, the name pool, accounted
// memory, field scanning and allele codes.
#pragma once

#include "fenrog.h"

// Bytes of the name pool in use.
extern int namepool_fill;

// Size of the hidden header in front of every accounted block.
constexpr size_t MEM_HEADER_SIZE = alignof(std::max_align_t);
