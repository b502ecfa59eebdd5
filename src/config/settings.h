// The run settings as one value. A Settings starts with every default;
// the start-up parameter files, the command line and the data file's own
// parameter lines write it (config/options.h describes every setting and
// how each source writes it); the checks and the data set's field
// positions resolve it; from then on every layer reads it as
// `const Settings &`.
#pragma once

#include <array>
#include <cstdint>

// Where the data set comes from: a data file in one of the text layouts,
// a PLINK binary fileset (--bfile), a PLINK text fileset (--file) or a
// VCF/BCF file (--vcf).
enum class DataSource : int32_t { text_file, plink_binary, plink_text, vcf };
// The text layouts of a data file, with their codes of a part file.
enum class InputFormat : int32_t { linkage = 0, fenrog = 1, fenro = 2 };
// How missing data are handled when patterns are matched.
enum class MatchingMode : int32_t { pessimistic = 0, conservative = 1, optimistic = 2 };
// How an individual counts towards a pattern: as a carrier (the pattern on
// at least one chromosome), as recessive (on both chromosomes), or by the
// copies it carries, in a table of chromosomes.
enum class GenotypeModel : int32_t { carrier = 0, recessive = 1, alleles = 2 };
// Patterns with gaps (max_gaps, max_gap_length) or with wildcards (max_gaps).
enum class PatternMode : int32_t { gaps = 0, wildcards = 1 };
// How the pattern list prints the marker labels.
enum class MarkerOutput : int32_t { none = 0, horizontal = 1, vertical = 2, numbers = 3, compressed = 4 };
// What the pattern list prints of each pattern.
enum class PatternInfo : int32_t { chi2 = 0, long_frequencies = 1, short_frequencies = 2, absolute = 3 };
// How progress shows on the message channel: as suits a terminal or a
// log (automatic), every update as it comes (all), or not at all.
enum class ProgressMode : int32_t { automatic = 0, all = 1, none = 2 };
// Where an output goes.
enum class Destination : int32_t { suppressed = 0, standard = 1, file = 2 };
// How the status values of a fileset and a --pheno file read: as PLINK's
// phenotypes (2 affected, 1 control), as PLINK's --1 reads them (1
// affected, 0 control), or as the status labels (given by -u or
// STATUS_LABELS).
enum class StatusCoding : int32_t { plink = 0, zero_one = 1, labels = 2 };
// The markers a part run reports: all of them, shard K of N
// (--shard K/N) or a range of marker numbers (--markers FIRST-LAST).
enum class ShardChoice : int32_t { all, share, numbers };

// An output channel's destination; `name` is the file of Destination::file
// (a later choice of another destination leaves it in place, unused).
struct Output {
  Destination mode = Destination::suppressed;
  const char *name = nullptr;
  bool given = false;  // chosen by a switch or keyword, which --out leaves as it is
  bool on() const { return mode != Destination::suppressed; }
  bool to_file() const { return mode == Destination::file; }
  bool to_standard() const { return mode == Destination::standard; }
};

constexpr int MAX_PATH_DIRS = 32;

// What --out writes besides its usual outputs (--out-with).
constexpr int32_t OUT_WITH_LIST = 1;   // the pattern list, PREFIX.patterns.txt
constexpr int32_t OUT_WITH_NULLS = 2;  // the null distributions, PREFIX.nulls.txt

// Texts are held in the name pool. Field numbers are counted from 0; -1
// means chosen by the label (or automatic when the label is none).
struct InputSettings {
  DataSource data_source = DataSource::text_file;
  InputFormat input_format = InputFormat::fenrog;
  const char *df_name = nullptr;      // the data file, or the fileset's .bed/.ped, or the VCF
  const char *data_prefix = nullptr;  // the fileset prefix or VCF name as given; none for a data file
  const char *pheno_name = nullptr;   // the --pheno file
  const char *within_name = nullptr;  // the --within cluster file
  bool title_line = true;
  int32_t status_field = 1;
  const char *status_label = nullptr;
  int32_t first_marker = -1;
  const char *first_marker_label = nullptr;
  int32_t last_marker = -1;
  const char *last_marker_label = nullptr;
  const char *label_a = "a";  // status value of an affected individual
  const char *label_c = "c";  // of a control
  StatusCoding status_coding = StatusCoding::plink;
  // What the run keeps of the input (input/selection.h): the sample lists
  // of --keep and --remove, the marker lists of --extract and --exclude,
  // the chromosome list of --chr, and whether the sex chromosomes and MT
  // are kept without one.
  const char *keep_name = nullptr;
  const char *remove_name = nullptr;
  const char *extract_name = nullptr;
  const char *exclude_name = nullptr;
  const char *chromosomes = nullptr;
  bool allow_sex_chr = false;
  // The search path of parameter files, in the order added.
  std::array<const char *, MAX_PATH_DIRS> path{};
  int32_t path_length = 0;
};

struct MiningSettings {
  double min_chi2 = -1.0;  // -1: not given
  int32_t max_length = 0;  // 0: not given
  PatternMode pattern_mode = PatternMode::gaps;
  int32_t max_gaps = 0;  // gaps, or wildcards
  int32_t max_gap_length = 0;
  int32_t min_freq = 2;
  bool positive_only = true;  // negative associations are rejected
  GenotypeModel genotype_model = GenotypeModel::carrier;
  int32_t location_length = 0;  // the location estimate's longest pattern; 0: max_length
};

// The longest pattern of the location estimate's searches.
inline int32_t location_length(const MiningSettings &m) {
  return m.location_length > 0 ? m.location_length : m.max_length;
}

// The missing-data rule; the three limits hold in optimistic mode only.
struct MissingRule {
  MatchingMode matching_mode = MatchingMode::conservative;
  int32_t min_matching = 0;
  int32_t max_missing = 0;
  double max_missing_prop = 0.0;
};

struct PermutationSettings {
  int32_t npermu = 0;
  uint32_t rndseed = 0;
  bool seed_from_clock = false;  // rndseed was taken from the clock
  int32_t threads = 0;           // 0: one per core of the affinity mask
};

struct OutputSettings {
  Output lfile{Destination::standard};   // pattern list
  Output rfile{Destination::standard};   // result report
  Output nfile{};                        // null-distribution report
  Output mfile{Destination::standard};   // messages (standard error)
  Output rtfile{};                       // results table
  Output ptfile{};                       // pattern table
  Output gfile{};                        // plot
  ProgressMode progress = ProgressMode::automatic;
  // --out PREFIX: the outputs that no switch names are PREFIX.results.txt
  // and the like (config/out_prefix.h), and the run log PREFIX.log.
  const char *out_prefix = nullptr;
  int32_t out_with = 0;  // --out-with: OUT_WITH_LIST and OUT_WITH_NULLS
  Output logfile{};      // the run log
  char field_separator = '\0';  // '\0': formatted
  int32_t field_spacing = 1;
  MarkerOutput marker_output = MarkerOutput::horizontal;
  PatternInfo pattern_info = PatternInfo::chi2;
  int32_t nd_step = 1;
  int32_t pattern_list_size = 200;
  int32_t precision = 4;
  bool header = true;
  // The memory quota in bytes: the bit pattern of a signed 64-bit number.
  uint64_t mem_abort_level = 0x80000000u;
};

struct ShardSettings {
  ShardChoice shard_choice = ShardChoice::all;
  int32_t shard_index = 1;  // --shard K/N, 1 <= K <= N
  int32_t shard_count = 1;
  int32_t shard_first = 1;  // --markers FIRST-LAST, counted from 1
  int32_t shard_last = 1;
  Output pfile{};  // the part file of a part run
};

struct Settings {
  InputSettings input;
  MiningSettings mining;
  MissingRule missing;
  PermutationSettings permutation;
  OutputSettings output;
  ShardSettings shard;

  bool part_run() const { return shard.pfile.on(); }
  bool pessimistic() const { return missing.matching_mode == MatchingMode::pessimistic; }
  bool optimistic() const { return missing.matching_mode == MatchingMode::optimistic; }
};
