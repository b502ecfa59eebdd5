// The status vectors of a run, drawn once with the program's own copy of
// the library generator.
#include "stats/permu.h"
#include "stats/random.h"

#include "base/accounted.h"

bool draw_is_affected(long double u, long a, long b) {
  return u * static_cast<long double>(a + b) < static_cast<long double>(a);
}

namespace {

// The permutation of one column from 3 * ngenos generator values:
// draw_is_affected(uniform_from(r1, r2, r3), a, b) for every individual,
// decided in double precision where the product is clearly away from a
// (the double value is within (a + b) * 2^-51 of the exact one, the
// extended one within (a + b) * 2^-62) and in extended precision
// otherwise. Branch-free where the decision is clear: it is random.
void draw_column(const int32_t *raw, bitword_t *column) {
  long a = naff;
  double still = static_cast<double>(naff);  // a, exactly
  for (int32_t g = 0; g < ngenos; ++g) {
    const int32_t *const r = raw + 3 * static_cast<size_t>(g);
    const double total = static_cast<double>(ngenos - g);
    const double u = (static_cast<double>(r[2]) + static_cast<double>(r[1]) * 0x1p-31) * 0x1p-31;
    const double gap = u * total - still;
    const double margin = total * 0x1p-45;
    bool affected = gap < 0;
    if (!(gap < -margin || gap > margin))
      affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, static_cast<long>(ngenos) - g - a);
    column[g / BITS_PER_WORD] |= static_cast<bitword_t>(affected) << (g % BITS_PER_WORD);
    a -= affected ? 1 : 0;
    still -= affected ? 1.0 : 0.0;
  }
}

}  // namespace

void draw_status_table(StatusTable &table, int32_t npermutations, uint32_t seed) {
  table.nwords = bitset_words(ngenos);
  table.ncolumns = npermutations + 1;
  const size_t words = static_cast<size_t>(table.nwords);
  table.bits = static_cast<bitword_t *>(calloc_c(array_bytes(array_bytes(words, sizeof(bitword_t)),
                                                             static_cast<size_t>(table.ncolumns))));
  AdditiveFeedbackGenerator generator(seed);
  AccountedVector<int32_t> raw(3 * static_cast<size_t>(ngenos));
  for (int32_t p = 0; p < npermutations; ++p) {
    generator.fill(raw.data(), raw.size());
    draw_column(raw.data(), table.bits + static_cast<size_t>(p) * words);
  }
  bitword_t *const observed = table.bits + static_cast<size_t>(npermutations) * words;
  for (int32_t g = 0; g < ngenos; ++g)
    if (status[g] != 0) bitset_insert(observed, g);
  index_by_individual(table, ngenos);
}

long double uniform_from(int32_t r1, int32_t r2, int32_t r3) {
  // 2^-31 exactly: the double nearest to this decimal.
  constexpr long double scale = 4.656612873077393e-10;
  return ((static_cast<long double>(r1) * scale + r2) * scale + r3) * scale;
}

