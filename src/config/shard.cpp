// The shard of a part run and the marker ranges that follow from it.
#include <string>

#include "fenrog.h"

MarkerRange reported_markers;
MarkerRange scored_trees;
MarkerRange stored_markers;

namespace {

[[noreturn]] void range_error(const std::string &message) {
  set_context(CONTEXT_NONE, nullptr);
  error_msg(message.c_str());
}

// Shard K of N: markers floor((K-1) M / N) to floor(K M / N) - 1, so the
// sizes differ by one at most and the shards follow each other.
MarkerRange share_of(int32_t k, int32_t n, int32_t m) {
  const auto bound = [m, n](int32_t j) { return static_cast<int32_t>(static_cast<int64_t>(j) * m / n); };
  return {bound(k - 1), bound(k)};
}

MarkerRange own_range() {
  switch (settings().shard.shard_choice) {
    case ShardChoice::share:
      if (settings().shard.shard_count > nmarkers)
        range_error("--shard " + std::to_string(settings().shard.shard_index) + "/" + std::to_string(settings().shard.shard_count) +
                    ": the data set has only " + std::to_string(nmarkers) + " markers, fewer than the shards");
      return share_of(settings().shard.shard_index, settings().shard.shard_count, nmarkers);
    case ShardChoice::numbers:
      if (settings().shard.shard_last > nmarkers)
        range_error("--markers " + std::to_string(settings().shard.shard_first) + "-" + std::to_string(settings().shard.shard_last) +
                    ": the data set has " + std::to_string(nmarkers) + " markers");
      return {settings().shard.shard_first - 1, settings().shard.shard_last};
    case ShardChoice::all:
      break;
  }
  return {0, nmarkers};
}

}  // namespace

void resolve_marker_ranges() {
  reported_markers = settings().shard.pfile.mode != Destination::suppressed ? own_range() : MarkerRange{0, nmarkers};
  const int32_t reach = settings().mining.max_length > 0 ? settings().mining.max_length - 1 : 0;
  const int32_t first_tree = reported_markers.first > reach ? reported_markers.first - reach : 0;
  scored_trees = {first_tree, reported_markers.end};
  const int64_t last_needed = static_cast<int64_t>(reported_markers.end) + reach;
  stored_markers = {first_tree, last_needed < nmarkers ? static_cast<int32_t>(last_needed) : nmarkers};
}

namespace {

// The settings of the run, written during the start-up.
Settings &the_settings() {
  static Settings run_settings;
  return run_settings;
}

}  // namespace

const Settings &settings() { return the_settings(); }
Settings &process_settings() { return the_settings(); }
