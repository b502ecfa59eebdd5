/*
 * Keeps the highest-valued patterns in fixed slots, ordered by a min-heap of slot numbers, so
 * sifting moves numbers and not records. The offers of a tree first pass a heap of plain values,
 * and those it accepts are replayed into the list in their original order. Sorting at the end
 * replaces the heap order by rank order, so every offer must come before it.
 */
#include "mining/patterns.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

PatternList::PatternList(int32_t capacity, int32_t max_length)
    : capacity_(capacity),
      max_length_(max_length),
      list_(checked_count(static_cast<size_t>(capacity), sizeof(ListedPattern))),
      alleles_(checked_count(array_bytes(static_cast<size_t>(capacity), static_cast<size_t>(max_length)),
                             sizeof(allele_t))),
      heap_(static_cast<size_t>(capacity)) {}

long double PatternList::listed_chi2(int32_t heap_position) const {
  return static_cast<long double>(list_[static_cast<size_t>(heap_[static_cast<size_t>(heap_position)])].chi2);
}

void PatternList::sift_up(int32_t j, long double chi2) {
  while (j > 0) {
    const int32_t p = (j - 1) / 2;
    if (!(listed_chi2(p) > chi2)) return;
    std::swap(heap_[static_cast<size_t>(p)], heap_[static_cast<size_t>(j)]);
    j = p;
  }
}

// Runs only on a full list, so the heap spans the whole capacity. With values 2, 5, 3 and an offer
// of 4 in place of the 2, the smaller child 3 moves up, giving 3, 5, 4.
void PatternList::sift_down(long double chi2) {
  int32_t j = 0;
  int32_t c = 1;
  while (c < capacity_) {
    if (c + 1 < capacity_ && listed_chi2(c + 1) < listed_chi2(c)) ++c;
    if (!(chi2 > listed_chi2(c))) return;
    std::swap(heap_[static_cast<size_t>(j)], heap_[static_cast<size_t>(c)]);
    j = c;
    c = 2 * j + 1;
  }
}

// Writes a record into its slot, its alleles into the slot's codes.
void PatternList::store(int32_t slot, const ListedPattern &record, const allele_t *alleles) {
  allele_t *const codes = alleles_.data() + static_cast<size_t>(slot) * static_cast<size_t>(max_length_);
  std::copy(alleles, alleles + record.length, codes);
  ListedPattern &kept = list_[static_cast<size_t>(slot)];
  kept = record;
  // Set after the struct copy, which brings in the caller's pointer.
  kept.alleles = codes;
}

bool PatternList::offer(const ListedPattern &record, const allele_t *alleles, long double chi2) {
  bool accepted = true;
  if (npatterns_ < capacity_) {
    // The running total doubles as the next free slot, so raising it through count before the list
    // is full would leave slots unfilled.
    const auto slot = static_cast<int32_t>(npatterns_);
    store(slot, record, alleles);
    heap_[static_cast<size_t>(slot)] = slot;
    sift_up(slot, chi2);
  } else if (capacity_ > 0 && chi2 > listed_chi2(0)) {
    // The new pattern reuses the slot of the smallest one; a value equal to the smallest is
    // refused.
    store(heap_[0], record, alleles);
    sift_down(chi2);
  } else {
    accepted = false;
  }
  ++npatterns_;
  return accepted;
}

void PatternList::finish() {
  // The library's sort, so that equal values keep the order it gives them.
  const auto higher_first = [](const void *pa, const void *pb, void *context) {
    const auto &list = *static_cast<const AccountedVector<ListedPattern> *>(context);
    const double a = list[static_cast<size_t>(*static_cast<const int32_t *>(pa))].chi2;
    const double b = list[static_cast<size_t>(*static_cast<const int32_t *>(pb))].chi2;
    if (a > b) return -1;
    return a < b ? 1 : 0;
  };
  if (size() > 0) qsort_r(heap_.data(), static_cast<size_t>(size()), sizeof(int32_t), higher_first, &list_);
}

void OfferRecords::add(const ListedPattern &record, const allele_t *alleles, long double chi2) {
  records_.push_back(record);
  // Taken before the codes are appended, so it is the offset of this record's first code.
  start_.push_back(alleles_.size());
  alleles_.insert(alleles_.end(), alleles, alleles + record.length);
  chi2_.push_back(chi2);
}

void OfferRecords::clear() {
  records_.clear();
  start_.clear();
  alleles_.clear();
  chi2_.clear();
}

void MarkerOffers::clear(int32_t capacity) {
  capacity_ = capacity;
  nall_ = 0;
  nstrong_ = 0;
  heap_.clear();
  records_.clear();
}

void MarkerOffers::offer(const ListedPattern &record, const allele_t *alleles, long double chi2) {
  ++nstrong_;
  const auto later = std::greater<double>();
  if (static_cast<int32_t>(heap_.size()) < capacity_) {
    // Rounded to double as in the list, so that later offers meet the same threshold in both
    // heaps.
    heap_.push_back(static_cast<double>(chi2));
    std::push_heap(heap_.begin(), heap_.end(), later);
  } else if (!heap_.empty() && chi2 > static_cast<long double>(heap_.front())) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    heap_.back() = static_cast<double>(chi2);
    std::push_heap(heap_.begin(), heap_.end(), later);
  } else {
    return;
  }
  // Records pushed out of the heap later stay here, so accepted() can exceed the capacity.
  records_.add(record, alleles, chi2);
}

void MarkerOffers::replay(PatternList &list, OfferRecords *taken) const {
  for (size_t k = 0; k < records_.size(); ++k)
    if (list.offer(records_.record(k), records_.alleles(k), records_.chi2(k)) && taken != nullptr)
      taken->add(records_.record(k), records_.alleles(k), records_.chi2(k));
  // Adds only the refused offers, since list.offer has counted the others. With capacity 2 and
  // values 5, 7, 3, 6, only the 3 is refused, so 4 - 3 = 1 is added.
  list.count(nstrong_ - accepted(), nall_);
}
