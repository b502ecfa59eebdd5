// The pattern list: the strongly associated patterns with the highest
// chi-squared values, kept in a bounded heap while the trees offer them,
// and the offers of one tree as plain values, replayed into the run's
// list in walk order.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "input/alleles.h"

struct ListedPattern {
  int32_t aff_with;
  int32_t ctr_with;
  int32_t aff_without;
  int32_t ctr_without;
  int32_t start;
  int32_t length;
  double chi2;
  const allele_t *alleles;
};

// The run's list: at most `capacity` patterns of at most `max_length`
// positions, the smallest chi-squared value at the heap's root; the
// totals count every strongly associated and every frequent pattern.
class PatternList {
 public:
  PatternList(int32_t capacity, int32_t max_length);

  // Offers a strongly associated pattern (alleles of positions
  // 0..length-1) and counts it; true when the list took it. chi2 is the
  // value as computed (extended precision); the list keeps it as a double.
  bool offer(const ListedPattern &record, const allele_t *alleles, long double chi2);
  // Counts patterns that were not offered: strongly associated ones that a
  // smaller list refused before, and the frequent ones.
  void count(int64_t strong, int64_t frequent) {
    npatterns_ += strong;
    nallpatterns_ += frequent;
  }
  // Sorts the listed patterns, highest chi-squared value first (ties in
  // the heap's order, as the library's sort leaves them).
  void finish();
  // The patterns in the list: the capacity, or fewer when fewer were
  // strongly associated; after finish, pattern k in rank order.
  int32_t size() const { return static_cast<int32_t>(npatterns_ < capacity_ ? npatterns_ : capacity_); }
  const ListedPattern &operator[](int32_t k) const { return list_[static_cast<size_t>(heap_[static_cast<size_t>(k)])]; }
  // Totals: strongly associated (npatterns) and frequent (nallpatterns);
  // 64 bits, since a genome's trees hold more than 32 bits count.
  int64_t strong() const { return npatterns_; }
  int64_t frequent() const { return nallpatterns_; }

 private:
  long double listed_chi2(int32_t heap_position) const;
  void sift_up(int32_t j, long double chi2);
  void sift_down(long double chi2);
  void store(int32_t slot, const ListedPattern &record, const allele_t *alleles);

  int32_t capacity_;
  int32_t max_length_;
  AccountedVector<ListedPattern> list_;
  AccountedVector<allele_t> alleles_;  // max_length_ codes per slot
  AccountedVector<int32_t> heap_;      // slots, smallest chi-squared value first
  int64_t npatterns_ = 0;
  int64_t nallpatterns_ = 0;
};

// Pattern offers as plain values, in the order they came: everything the
// list shows of each and its value as offered (extended precision).
class OfferRecords {
 public:
  void add(const ListedPattern &record, const allele_t *alleles, long double chi2);
  void clear();
  size_t size() const { return records_.size(); }
  // The record's alleles pointer is unused; alleles(k) holds its codes.
  const ListedPattern &record(size_t k) const { return records_[k]; }
  const allele_t *alleles(size_t k) const { return alleles_.data() + start_[k]; }
  long double chi2(size_t k) const { return chi2_[k]; }

 private:
  AccountedVector<ListedPattern> records_;
  AccountedVector<size_t> start_;      // of each record's codes in alleles_
  AccountedVector<allele_t> alleles_;  // record(k).length codes each
  AccountedVector<long double> chi2_;
};

// The pattern search of one tree (or of a block of trees), as plain
// values: every frequent pattern counted, every strongly associated one
// counted, and, in walk order, the offers that a heap of the list's size
// over these patterns alone accepted. Replayed in walk order into the
// run's list they give exactly the list of offering every pattern there:
// an offer that this heap refuses is refused by the run's heap too, whose
// smallest value is at least this heap's, and every offer made before
// that heap is full is taken by both. The same holds for the offers that
// the list of a run over a block of consecutive markers accepted, which is
// what a part carries.
class MarkerOffers {
 public:
  // Starts afresh for a list of `capacity` patterns.
  void clear(int32_t capacity);
  void offer(const ListedPattern &record, const allele_t *alleles, long double chi2);
  void count_frequent() { ++nall_; }
  // Offers the accepted patterns to the run's list in walk order and adds
  // the counts to its totals; the offers that the run's list took are
  // added to `taken` when it is given.
  void replay(PatternList &list, OfferRecords *taken = nullptr) const;
  int32_t accepted() const { return static_cast<int32_t>(records_.size()); }
  int32_t frequent() const { return nall_; }

 private:
  int32_t capacity_ = 0;
  int32_t nall_ = 0;
  int32_t nstrong_ = 0;
  AccountedVector<double> heap_;  // smallest value first, as stored in the list
  OfferRecords records_;
};
