// A 64-bit fingerprint of a stream of bytes, fed in pieces of any size:
// the same bytes give the same value however they are cut. It tells one
// data file from another (a changed genotype changes it), it is no
// protection against a file made to collide on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

class Fingerprint {
 public:
  void add(const void *bytes, size_t n);
  // The fingerprint of everything added so far (adding may go on).
  uint64_t value() const;
  uint64_t size() const { return size_; }

 private:
  static constexpr size_t STRIPE = 32;  // four lanes of eight bytes
  void add_stripe(const unsigned char *stripe);

  uint64_t lane_[4] = {0x9E3779B185EBCA87u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x85EBCA77C2B2AE63u};
  unsigned char pending_[STRIPE] = {};
  size_t npending_ = 0;
  uint64_t size_ = 0;
};
