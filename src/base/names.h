// The name pool: texts kept for the rest of the run (settings' texts,
// marker names, file names), in blocks of the accounted memory.
#pragma once

// Size of the pool's first, fixed block.
constexpr int NAMEPOOL_SIZE = 32768;
// Bytes of the fixed block in use.
extern int namepool_fill;

#include "base/error.h"

// Sets the context of messages: its kind and, unless nullptr, the file,
// kept in the pool.
void set_context(Context kind, const char *filename = nullptr);

// Stores a copy of text for the rest of the run (or until release_names).
// The pool grows through the accounted allocator; "Namepool full" when the
// memory quota leaves no room for it.
char *add_name(const char *text);
// Releases what the pool took from the accounted allocator (the texts
// stored there become invalid); the end of a run calls it before the
// check that every accounted block was released.
void release_names();
