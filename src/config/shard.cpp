// The shard of a part run and the marker ranges that follow from it.
#include <algorithm>
#include <string>

#include "config/shard.h"

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"

namespace {

[[noreturn]] void range_error(const std::string &message) {
  set_context(Context::none, nullptr);
  error_msg(message.c_str());
}

// Shard K of N: markers floor((K-1) M / N) to floor(K M / N) - 1, so the
// sizes differ by one at most and the shards follow each other.
MarkerRange share_of(int32_t k, int32_t n, int32_t m) {
  const auto bound = [m, n](int32_t j) { return static_cast<int32_t>(static_cast<int64_t>(j) * m / n); };
  return {bound(k - 1), bound(k)};
}

MarkerRange own_range(const ShardSettings &shard, int32_t nmarkers) {
  switch (shard.shard_choice) {
    case ShardChoice::share:
      if (shard.shard_count > nmarkers)
        range_error("--shard " + std::to_string(shard.shard_index) + "/" + std::to_string(shard.shard_count) +
                    ": the data set has only " + std::to_string(nmarkers) + " markers, fewer than the shards");
      return share_of(shard.shard_index, shard.shard_count, nmarkers);
    case ShardChoice::numbers:
      if (shard.shard_last > nmarkers)
        range_error("--markers " + std::to_string(shard.shard_first) + "-" + std::to_string(shard.shard_last) +
                    ": the data set has " + std::to_string(nmarkers) + " markers");
      return {shard.shard_first - 1, shard.shard_last};
    case ShardChoice::all:
      break;
  }
  return {0, nmarkers};
}

// The trees with a pattern of at most max_length positions that covers a
// marker of `reported`: those that start up to max_length - 1 before.
MarkerRange trees_reaching(MarkerRange reported, int32_t max_length) {
  const int32_t reach = max_length > 0 ? max_length - 1 : 0;
  return {reported.first > reach ? reported.first - reach : 0, reported.end};
}

}  // namespace

MarkerRanges marker_ranges(const Settings &settings, int32_t nmarkers) {
  MarkerRanges r;
  r.reported = settings.part_run() ? own_range(settings.shard, nmarkers) : MarkerRange{0, nmarkers};
  r.scored = trees_reaching(r.reported, settings.mining.max_length);
  r.located = trees_reaching(r.reported, location_length(settings.mining));
  const int32_t reach = std::max(settings.mining.max_length, location_length(settings.mining)) - 1;
  const int64_t last_needed = static_cast<int64_t>(r.reported.end) + std::max(reach, 0);
  r.stored = {std::min(r.scored.first, r.located.first), last_needed < nmarkers ? static_cast<int32_t>(last_needed) : nmarkers};
  return r;
}
