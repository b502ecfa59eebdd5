/*
 * Gives each individual of the data set a cluster number, or -1 for none, from a cluster file. The
 * lines are first matched against all samples, and the result is then carried over to the
 * individuals read, which may be fewer. Clusters are numbered from 0 as their names first appear.
 */
#include "input/clusters.h"

#include <cstring>

#include "base/error.h"
#include "base/names.h"
#include "input/lines.h"

namespace {

// PLINK's missing cluster name.
constexpr const char *NO_CLUSTER = "NA";

// The clusters named in the file, numbered in the order of their first
// line.
class ClusterNames {
 public:
  // The lookup comes first, so a repeated name gets its old number and does not reach the
  // duplicate message of add.
  int32_t number(const char *name) {
    int32_t k = names_.find(name);
    if (k < 0) {
      names_.add(name, "Cluster %s is given twice");
      k = static_cast<int32_t>(names_.size()) - 1;
    }
    return k;
  }
  int32_t size() const { return static_cast<int32_t>(names_.size()); }

 private:
  SampleIds names_;
};

void open_cluster_file(DataLines &lines, const char *name, Dataset &data) {
  const OpenResult opened = lines.open(name);
  set_context(Context::none, nullptr);
  if (opened == OpenResult::directory) error_msg2("Cluster file %s is a directory", name);
  if (opened != OpenResult::ok) error_msg2("Couldn't open cluster file %s", name);
  lines.identify(data);
  set_context(Context::input_file, name);
  line = 0;
}

// Both formats get the same arguments, so each must take the count and then the file name.
void say_count(FILE *messages, long long count, const char *one, const char *many, const char *file) {
  if (count == 0 || messages == nullptr) return;
  fprintf(messages, count == 1 ? one : many, count, file);
}

}  // namespace

void read_clusters(const char *name, const SampleIds &samples, const AccountedVector<int32_t> *kept, FILE *messages,
                   Dataset &data) {
  AccountedVector<int32_t> of_sample(samples.size(), -1);
  // Kept apart from of_sample, where a sample with cluster NA still reads -1 and a second line for
  // it would go unnoticed.
  AccountedVector<uint8_t> named(samples.size(), 0);
  ClusterNames clusters;
  long long strangers = 0;
  DataLines lines;
  open_cluster_file(lines, name, data);
  while (char *text = lines.next()) {
    char *fields[3];
    const int32_t n = split_fields(text, fields, 3);
    if (n == 0) continue;
    if (n != 2 && n != 3) error_msg("3 fields (family, individual, cluster) or 2 fields (sample, cluster) expected");
    // Counting from the end finds the individual in both layouts: fields[1] of three, fields[0] of
    // two. The family is not used.
    const char *id = fields[n - 2];
    const int32_t k = samples.find(id);
    if (k < 0) {
      ++strangers;
      continue;
    }
    if (named[static_cast<size_t>(k)] != 0) error_msg2("Sample %s is given twice", id);
    named[static_cast<size_t>(k)] = 1;
    if (strcmp(fields[n - 1], NO_CLUSTER) != 0) of_sample[static_cast<size_t>(k)] = clusters.number(fields[n - 1]);
  }
  set_context(Context::none, nullptr);
  AccountedVector<int32_t> of_individual(static_cast<size_t>(data.ngenos));
  long long without = 0;
  for (size_t g = 0; g < of_individual.size(); ++g) {
    // A sample that is known but not kept is dropped here without being counted as a stranger.
    of_individual[g] = of_sample[kept != nullptr ? static_cast<size_t>((*kept)[g]) : g];
    without += of_individual[g] < 0 ? 1 : 0;
  }
  data.set_clusters(std::move(of_individual), clusters.size());
  say_count(messages, strangers, "%lld sample of %s is not in the data set: ignored\n",
            "%lld samples of %s are not in the data set: ignored\n", name);
  say_count(messages, without, "%lld individual without a cluster in %s keeps its status in every permutation\n",
            "%lld individuals without a cluster in %s keep their status in every permutation\n", name);
}
