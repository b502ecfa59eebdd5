// The status vectors of a run, drawn once with the program's own copy of
// the library generator.
#include "stats/permu.h"
#include "stats/random.h"

const bitword_t *StatusTable::column(int32_t c) const {
  return bits + static_cast<size_t>(c) * static_cast<size_t>(nwords);
}

bool draw_is_affected(long double u, long a, long b) {
  return u * static_cast<long double>(a + b) < static_cast<long double>(a);
}

void draw_status_table(StatusTable &table, int32_t npermutations, uint32_t seed) {
  table.nwords = bitset_words(ngenos);
  table.ncolumns = npermutations + 1;
  const size_t words = static_cast<size_t>(table.nwords);
  table.bits = static_cast<bitword_t *>(calloc_c(array_bytes(array_bytes(words, sizeof(bitword_t)),
                                                             static_cast<size_t>(table.ncolumns))));
  AdditiveFeedbackGenerator generator(seed);
  for (int32_t p = 0; p < npermutations; ++p) {
    bitword_t *const column = table.bits + static_cast<size_t>(p) * words;
    long a = naff;
    long b = nctr;
    for (int32_t g = 0; g < ngenos; ++g) {
      const int32_t r1 = generator.next();
      const int32_t r2 = generator.next();
      const int32_t r3 = generator.next();
      if (draw_is_affected(uniform_from(r1, r2, r3), a, b)) {
        bitset_insert(column, g);
        --a;
      } else {
        --b;
      }
    }
  }
  bitword_t *const observed = table.bits + static_cast<size_t>(npermutations) * words;
  for (int32_t g = 0; g < ngenos; ++g)
    if (status[g] != 0) bitset_insert(observed, g);
}

void free_status_table(StatusTable &table) {
  if (table.bits != nullptr) free_c(table.bits);
  table = StatusTable{};
}

long double uniform_from(int32_t r1, int32_t r2, int32_t r3) {
  // 2^-31 exactly: the double nearest to this decimal.
  constexpr long double scale = 4.656612873077393e-10;
  return ((static_cast<long double>(r1) * scale + r2) * scale + r3) * scale;
}

