/*
 * Input is mixed 32 bytes at a time into four 64-bit lanes, and bytes short of a stripe wait in
 * pending_ for a later add. Asking for the value folds lanes, total size and waiting bytes into
 * one word and leaves the state untouched.
 */
#include "base/fingerprint.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t P1 = 0x9E3779B185EBCA87u;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4Fu;
constexpr uint64_t P3 = 0x165667B19E3779F9u;

// Eight bytes as a little-endian word, on any machine.
uint64_t load_word(const unsigned char *p) {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

uint64_t mix(uint64_t lane, uint64_t word) { return std::rotl(lane + word * P2, 31) * P1; }

uint64_t avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P3;
  return h ^ (h >> 32);
}

}  // namespace

void Fingerprint::add_stripe(const unsigned char *stripe) {
  for (int k = 0; k < 4; ++k) lane_[k] = mix(lane_[k], load_word(stripe + 8 * k));
}

void Fingerprint::add(const void *bytes, size_t n) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  size_ += n;
  if (npending_ > 0) {
    // With 20 bytes pending and 50 added, 12 complete the stripe, 32 of the other 38 form the
    // next, and 6 stay pending.
    const size_t take = n < STRIPE - npending_ ? n : STRIPE - npending_;
    memcpy(pending_ + npending_, p, take);
    npending_ += take;
    p += take;
    n -= take;
    if (npending_ < STRIPE) return;
    add_stripe(pending_);
    npending_ = 0;
  }
  for (; n >= STRIPE; p += STRIPE, n -= STRIPE) add_stripe(p);
  memcpy(pending_, p, n);
  npending_ = n;
}

uint64_t Fingerprint::value() const {
  uint64_t h = std::rotl(lane_[0], 1) + std::rotl(lane_[1], 7) + std::rotl(lane_[2], 12) + std::rotl(lane_[3], 18);
  for (const uint64_t lane : lane_) h = (h ^ mix(0, lane)) * P1 + P3;
  h += size_;
  size_t k = 0;
  // Of 13 pending bytes, the first 8 go in as one word and the last 5 singly.
  for (; k + 8 <= npending_; k += 8) h = std::rotl(h ^ mix(0, load_word(pending_ + k)), 27) * P1 + P3;
  for (; k < npending_; ++k) h = std::rotl(h ^ (pending_[k] * P3), 11) * P1;
  return avalanche(h);
}
