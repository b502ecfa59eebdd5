// Runs one fenrog analysis and reports the work behind its time: per marker
// and in total, the tree nodes, lateral links and genotype-list entries
// taken from the pools, the nodes kept after pruning, the frequent
// patterns, and the time spent building trees, drawing permuted status
// vectors and scoring.
//
// usage: bench_work [-o per_marker_file] fenrog-arguments...
//
// The analysis is the program's own run (run_fenrog with the given
// arguments), so its reports are exactly those of fenrog. The link step
// wraps the entry points through which the run driver and the permutation
// test reach the pattern tree (build_tree, calculate_scores, find_patterns,
// Scoring::take): each wrapper notes the time and reads the
// pools and the tree, then hands over to the program's own function. The
// permutation draw is timed as the gaps between successive scoring passes
// of a marker. Nothing in the tree is changed.
//
// Give the reports named files (-R, -N, -L, -M) so that standard output
// holds only the summary printed at the end.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "run/main.h"
#include "mining/tree.h"
#include "run/scoring.h"
#include "stats/status_table.h"

// The program's functions under their linker names, and the wrappers that
// take their place (see CMakeLists.txt for the --wrap list). A member
// function takes its object as the first argument.
using tree_state::PatternTree;
void real_build_tree(PatternTree *tree, int32_t i) __asm__("__real__ZN10tree_state11PatternTree10build_treeEi");
void real_score_columns(PatternTree *tree, const StatusTable &table, int32_t *counts)
    __asm__("__real__ZN10tree_state11PatternTree13score_columnsERK11StatusTablePi");
void real_count_patterns(PatternTree *tree, const unsigned char *status_vector)
    __asm__("__real__ZN10tree_state11PatternTree14count_patternsEPKh");
void real_find_patterns(PatternTree *tree, MarkerOffers &offers)
    __asm__("__real__ZN10tree_state11PatternTree13find_patternsER12MarkerOffers");
void real_draw_status_table(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t naff,
                            int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers)
    __asm__("__real__Z17draw_status_tableR11StatusTablePKhiiijR7Threadsi");
void real_calculate_local_pvalues(Scoring *scoring, int32_t i, OfferRecords *taken)
    __asm__("__real__ZN7Scoring4takeEiP12OfferRecords");

void timed_build_tree(PatternTree *tree, int32_t i) __asm__("__wrap__ZN10tree_state11PatternTree10build_treeEi");
void real_finish_list(PatternList *list) __asm__("__real__ZN11PatternList6finishEv");
void timed_finish_list(PatternList *list) __asm__("__wrap__ZN11PatternList6finishEv");
void timed_score_columns(PatternTree *tree, const StatusTable &table, int32_t *counts)
    __asm__("__wrap__ZN10tree_state11PatternTree13score_columnsERK11StatusTablePi");
void timed_count_patterns(PatternTree *tree, const unsigned char *status_vector)
    __asm__("__wrap__ZN10tree_state11PatternTree14count_patternsEPKh");
void timed_find_patterns(PatternTree *tree, MarkerOffers &offers)
    __asm__("__wrap__ZN10tree_state11PatternTree13find_patternsER12MarkerOffers");
// The single-marker path: trees hand their sets over and are scored
// together, a block of markers at a time.
bool real_hand_over_sets(PatternTree *tree, const StatusTable &table, tree_state::ScoredSets &into)
    __asm__("__real__ZN10tree_state11PatternTree14hand_over_setsERK11StatusTableRNS_10ScoredSetsE");
bool timed_hand_over_sets(PatternTree *tree, const StatusTable &table, tree_state::ScoredSets &into)
    __asm__("__wrap__ZN10tree_state11PatternTree14hand_over_setsERK11StatusTableRNS_10ScoredSetsE");
void real_score_trees(tree_state::SetScorer &scorer, std::span<tree_state::ScoredSets *const> trees,
                      const StatusTable &table, std::span<int32_t *const> counts)
    __asm__("__real__ZN10tree_state11score_treesERNS_9SetScorerESt4spanIKPNS_10ScoredSetsELm18446744073709551615EERK11StatusTableS2_IKPiLm18446744073709551615EE");
void timed_score_trees(tree_state::SetScorer &scorer, std::span<tree_state::ScoredSets *const> trees,
                       const StatusTable &table, std::span<int32_t *const> counts)
    __asm__("__wrap__ZN10tree_state11score_treesERNS_9SetScorerESt4spanIKPNS_10ScoredSetsELm18446744073709551615EERK11StatusTableS2_IKPiLm18446744073709551615EE");
void timed_draw_status_table(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t naff,
                             int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers)
    __asm__("__wrap__Z17draw_status_tableR11StatusTablePKhiiijR7Threadsi");
void timed_calculate_local_pvalues(Scoring *scoring, int32_t i, OfferRecords *taken)
    __asm__("__wrap__ZN7Scoring4takeEiP12OfferRecords");

namespace {

using Clock = std::chrono::steady_clock;
using tree_state::Pattern;
using tree_state::PoolBlock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Work and time of one marker.
struct MarkerWork {
  bool built = false;             // the permutation test built the tree
  bool searched = false;          // the pattern search went through the marker
  int64_t nodes = 0;              // taken from the node pool by the tree of the permutation test
  int64_t laterals = 0;           // taken from the lateral-link pool
  int64_t genos = 0;              // taken from the genotype-list pool
  int64_t kept = 0;               // nodes reachable from the root after pruning
  int64_t listed = 0;             // genotype-list entries of the kept nodes
  int64_t frequent = 0;           // frequent patterns of the tree
  int64_t list_frequent = 0;      // frequent patterns counted by the pattern search
  int64_t passes = 0;             // scoring passes
  int64_t tables = 0;             // scored patterns x status vectors counted by their sets
  bool by_lists = false;          // the genotype lists counted the tree
  Clock::duration build{};        // growing the tree
  Clock::duration score{};        // scoring passes, the observed one included
  Clock::duration other{};        // the rest of the marker: local P values, progress
  Clock::duration search{};       // the pattern search: counting and searching the tree
};

std::vector<MarkerWork> work;
std::vector<int32_t> handed_over;  // markers whose sets wait for score_trees
Clock::duration draw_time{};        // drawing the permuted status vectors, once per run
Clock::duration walk_time{};        // this program's own tree walks, kept out of the figures

// The data set's counts and the settings, as the run's trees saw them, and
// the run's count of frequent patterns.
struct Seen {
  long ngenos = 0, naff = 0, nctr = 0, nmarkers = 0;
  Settings settings;
  int64_t frequent = 0;
} seen;

void note(const PatternTree &tree) {
  const Dataset &d = tree.data();
  seen.ngenos = d.ngenos;
  seen.naff = d.naff;
  seen.nctr = d.nctr;
  seen.nmarkers = d.nmarkers;
  seen.settings = tree.settings();
}

MarkerWork &marker(int32_t i) {
  if (work.size() <= static_cast<size_t>(i)) work.resize(static_cast<size_t>(i) + 1);
  return work[static_cast<size_t>(i)];
}

// Slots handed out since the pool was last reset: full blocks before the
// current one, and the used part of the current block.
template <typename T>
int64_t slots_taken(const PoolBlock<T> *first, const PoolBlock<T> *current_block) {
  if (first == nullptr) return 0;
  int64_t full = 0;
  for (const PoolBlock<T> *b = first; b != current_block; b = b->next) ++full;
  return full * tree_state::POOL_BLOCK_SIZE + (tree_state::POOL_BLOCK_SIZE - current_block->nfree);
}

bool is_wildcard(const Pattern *node) { return node->allele_a == ALLELE_WILDCARD; }

// Counts the kept nodes below node and their genotype-list entries, and
// the frequent patterns: frequent allele nodes on a pattern path (a path
// of allele and wildcard nodes from the root).
void walk_tree(const Pattern *node, bool on_path, MarkerWork &m) {
  ++m.kept;
  for (const tree_state::GenoListNode *g = node->genos; g != nullptr; g = g->next) ++m.listed;
  if (on_path && !is_wildcard(node) && (node->state & tree_state::STATE_MASK) == tree_state::STATE_FREQUENT)
    ++m.frequent;
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
    const bool homozygous = ch->allele_a == ch->allele_b && ch->allele_a != ALLELE_MISSING;
    walk_tree(ch, on_path && (homozygous || is_wildcard(ch)), m);
  }
}

// Reads the pools and walks the tree just built (the root, which stands
// for no position, is counted as a kept node but never as a pattern).
void count_tree(const PatternTree &tree, MarkerWork &m) {
  m.built = true;
  m.nodes = slots_taken(tree.first_pattern_pool, tree.current_pattern_pool);
  m.laterals = slots_taken(tree.first_lateral_pool, tree.current_lateral_pool);
  m.genos = slots_taken(tree.first_geno_pool, tree.current_geno_pool);
  m.kept = 0;
  m.listed = 0;
  m.frequent = 0;
  walk_tree(tree.root, true, m);
}

struct PoolBlocks {
  int32_t nodes = 0, laterals = 0, genos = 0;
};
PoolBlocks blocks;  // blocks held by the pools, as last seen

void note_blocks(const PatternTree &tree) {
  using tree_state::count_blocks;
  blocks.nodes = std::max(blocks.nodes, count_blocks(tree.first_pattern_pool));
  blocks.laterals = std::max(blocks.laterals, count_blocks(tree.first_lateral_pool));
  blocks.genos = std::max(blocks.genos, count_blocks(tree.first_geno_pool));
}

}  // namespace

// ---------------------------------------------------------------------------
// Wrappers

void timed_calculate_local_pvalues(Scoring *scoring, int32_t i, OfferRecords *taken) {
  const Clock::duration walked = walk_time;
  const Clock::time_point start = Clock::now();
  real_calculate_local_pvalues(scoring, i, taken);
  const Clock::duration total = Clock::now() - start - (walk_time - walked);
  MarkerWork &m = marker(i);
  m.other = total - m.build - m.score - m.search;
}

void timed_draw_status_table(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t naff,
                             int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers) {
  const Clock::time_point start = Clock::now();
  real_draw_status_table(table, status, ngenos, naff, npermutations, seed, threads, nworkers);
  draw_time += Clock::now() - start;
}

void timed_build_tree(PatternTree *tree, int32_t i) {
  note(*tree);
  const Clock::time_point start = Clock::now();
  real_build_tree(tree, i);
  const Clock::time_point end = Clock::now();
  MarkerWork &m = marker(i);
  m.build += end - start;
  count_tree(*tree, m);
  note_blocks(*tree);
  walk_time += Clock::now() - end;
}

void timed_score_columns(PatternTree *tree, const StatusTable &table, int32_t *counts) {
  const Clock::time_point start = Clock::now();
  real_score_columns(tree, table, counts);
  MarkerWork &m = marker(tree->leftmost_marker);
  m.score += Clock::now() - start;
  m.passes += table.ncolumns;
  if (tree->counting() == tree_state::Counting::lists)
    m.by_lists = true;
  else
    m.tables += static_cast<int64_t>(tree->scored_patterns()) * table.ncolumns;
}

bool timed_hand_over_sets(PatternTree *tree, const StatusTable &table, tree_state::ScoredSets &into) {
  const Clock::time_point start = Clock::now();
  const bool handed = real_hand_over_sets(tree, table, into);
  MarkerWork &m = marker(tree->leftmost_marker);
  m.score += Clock::now() - start;
  if (handed) {
    m.passes += table.ncolumns;
    m.tables += static_cast<int64_t>(into.nodes().size()) * table.ncolumns;
    handed_over.push_back(tree->leftmost_marker);
  }
  return handed;
}

// The time of a block, shared out evenly among its markers.
void timed_score_trees(tree_state::SetScorer &scorer, std::span<tree_state::ScoredSets *const> trees,
                       const StatusTable &table, std::span<int32_t *const> counts) {
  const Clock::time_point start = Clock::now();
  real_score_trees(scorer, trees, table, counts);
  const Clock::duration spent = Clock::now() - start;
  for (const int32_t i : handed_over) marker(i).score += spent / static_cast<int64_t>(handed_over.size());
  handed_over.clear();
}

void timed_count_patterns(PatternTree *tree, const unsigned char *status_vector) {
  const Clock::time_point start = Clock::now();
  real_count_patterns(tree, status_vector);
  marker(tree->leftmost_marker).search += Clock::now() - start;
}

void timed_finish_list(PatternList *list) {
  real_finish_list(list);
  seen.frequent = list->frequent();
}

void timed_find_patterns(PatternTree *tree, MarkerOffers &offers) {
  const Clock::time_point start = Clock::now();
  real_find_patterns(tree, offers);
  MarkerWork &m = marker(tree->leftmost_marker);
  m.search += Clock::now() - start;
  m.searched = true;
  m.list_frequent = offers.frequent();
}

// ---------------------------------------------------------------------------
// Report

namespace {

struct Totals {
  MarkerWork sum;
  int64_t max_nodes = 0, max_laterals = 0, max_genos = 0, max_kept = 0, max_frequent = 0;
  int32_t heaviest = 0;  // marker of the largest tree
  int32_t built = 0;     // markers whose tree the permutation test built
  int32_t searched = 0;  // markers searched for the pattern list
  int32_t by_lists = 0;  // markers whose trees the genotype lists counted
};

Totals add_up() {
  Totals t;
  for (size_t k = 0; k < work.size(); ++k) {
    const MarkerWork &m = work[k];
    MarkerWork &s = t.sum;
    if (m.built) ++t.built;
    if (m.searched) ++t.searched;
    s.list_frequent += m.list_frequent;
    s.nodes += m.nodes;
    s.laterals += m.laterals;
    s.genos += m.genos;
    s.kept += m.kept;
    s.listed += m.listed;
    s.frequent += m.frequent;
    s.passes += m.passes;
    s.tables += m.tables;
    if (m.by_lists) ++t.by_lists;
    s.build += m.build;
    s.score += m.score;
    s.other += m.other;
    s.search += m.search;
    if (m.nodes > t.max_nodes) {
      t.max_nodes = m.nodes;
      t.heaviest = static_cast<int32_t>(k);
    }
    t.max_laterals = std::max(t.max_laterals, m.laterals);
    t.max_genos = std::max(t.max_genos, m.genos);
    t.max_kept = std::max(t.max_kept, m.kept);
    t.max_frequent = std::max(t.max_frequent, m.frequent);
  }
  return t;
}

void write_per_marker(const char *name) {
  FILE *f = fopen(name, "w");
  if (f == nullptr) {
    fprintf(stderr, "bench_work: cannot write %s\n", name);
    exit(2);
  }
  fputs("marker\tnodes\tlateral_links\tgeno_entries\tkept_nodes\tfrequent_patterns\tlisted_frequent"
        "\tscoring_passes\tbuild_s\tdraw_s\tscore_s\tother_s\tsearch_s\n", f);
  for (size_t k = 0; k < work.size(); ++k) {
    const MarkerWork &m = work[k];
    fprintf(f, "%zu\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64
            "\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\n",
            k + 1, m.nodes, m.laterals, m.genos, m.kept, m.frequent, m.list_frequent, m.passes, seconds(m.build),
            0.0, seconds(m.score), seconds(m.other), seconds(m.search));
  }
  fclose(f);
}

void print_count(const char *what, int64_t total, int32_t markers, int64_t largest) {
  const double mean = markers > 0 ? static_cast<double>(total) / markers : 0.0;
  printf("  %-28s %14" PRId64 " %14.1f %12" PRId64 "\n", what, total, mean, largest);
}

void print_time(const char *what, Clock::duration d, double whole) {
  const double s = seconds(d);
  printf("  %-44s %9.2f %6.1f%%\n", what, s, whole > 0 ? 100.0 * s / whole : 0.0);
}

// Checks of the figures against the program's own totals; returns the
// number of failed checks.
int print_checks(const Totals &t) {
  int failed = 0;
  auto check = [&failed](bool ok, const char *what) {
    printf("  %-4s %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failed;
  };
  puts("checks:");
  // Calls that bypass the wrappers (an entry point moved into the module
  // that uses it) would leave the figures empty.
  if (seen.settings.output.rfile.on() || seen.settings.output.nfile.on()) check(t.built == seen.nmarkers, "every marker's tree of the permutation test seen");
  if (seen.settings.output.lfile.on()) check(t.searched == seen.nmarkers, "every marker's pattern search seen");
  if (t.built > 0) {
    check(t.sum.listed == t.sum.genos, "genotype-list entries of the kept nodes = slots taken from the list pool");
    check(t.sum.passes == static_cast<int64_t>(t.built) * (static_cast<int64_t>(seen.settings.permutation.npermu) + 1),
          "scoring passes = markers x (permutations + 1)");
  }
  if (t.searched > 0) {
    printf("       frequent patterns: trees of the permutation test %" PRId64 ", pattern search %" PRId64
           ", nallpatterns %ld\n",
           t.sum.frequent, t.sum.list_frequent, static_cast<long>(seen.frequent));
    check(t.sum.list_frequent == seen.frequent, "frequent patterns of the searched trees = nallpatterns");
    if (t.built > 0) {
      bool each = true;
      for (const MarkerWork &m : work) each = each && m.frequent == m.list_frequent;
      check(each, "frequent patterns per marker: permutation-test trees = pattern-search trees");
    }
  }
  return failed;
}

}  // namespace

int main(int argc, char **argv) {
  const char *per_marker = nullptr;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-o") == 0) {
    per_marker = argv[2];
    first = 3;
  }
  if (argc <= first) {
    fprintf(stderr, "usage: bench_work [-o per_marker_file] fenrog-arguments...\n");
    return 2;
  }
  std::vector<char *> args;
  args.push_back(const_cast<char *>("fenrog"));
  for (int k = first; k < argc; ++k) args.push_back(argv[k]);
  // The wrappers keep their figures unguarded: one thread.
  args.push_back(const_cast<char *>("-T"));
  args.push_back(const_cast<char *>("1"));
  args.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  const int status = run_fenrog(static_cast<int>(args.size()) - 1, args.data());
  const Clock::duration whole_time = Clock::now() - start - walk_time;
  const double whole = seconds(whole_time);
  fflush(nullptr);
  if (status != 0) return status;

  const Totals t = add_up();
  if (per_marker != nullptr) write_per_marker(per_marker);

  printf("data: %ld genotypes (%ld affected, %ld controls), %ld markers; min_freq %ld, max_length %ld, "
         "permutations %ld\n",
         seen.ngenos, seen.naff, seen.nctr, seen.nmarkers,
         static_cast<long>(seen.settings.mining.min_freq), static_cast<long>(seen.settings.mining.max_length),
         static_cast<long>(seen.settings.permutation.npermu));
  if (t.built > 0) {
    printf("trees of the permutation test (%ld markers):\n", static_cast<long>(t.built));
    printf("  %-28s %14s %14s %12s\n", "", "total", "per marker", "largest");
    print_count("tree nodes from the pool", t.sum.nodes, t.built, t.max_nodes);
    print_count("lateral links", t.sum.laterals, t.built, t.max_laterals);
    print_count("genotype-list entries", t.sum.genos, t.built, t.max_genos);
    print_count("nodes kept after pruning", t.sum.kept, t.built, t.max_kept);
    print_count("frequent patterns", t.sum.frequent, t.built, t.max_frequent);
    printf("  largest tree at marker %ld; pool blocks held: %d node, %d lateral, %d genotype-list\n",
           static_cast<long>(t.heaviest) + 1, blocks.nodes, blocks.laterals, blocks.genos);
  }
  printf("time (s) of the whole run, %.2f s:\n", whole);
  if (t.built > 0) {
    print_time("building trees", t.sum.build, whole);
    print_time("drawing permuted status vectors", draw_time, whole);
    print_time("scoring (observed and permuted)", t.sum.score, whole);
    print_time("local P values and the rest of each marker", t.sum.other, whole);
  }
  if (t.searched > 0) print_time("pattern list: searching the trees", t.sum.search, whole);
  const Clock::duration phases = t.sum.build + draw_time + t.sum.score + t.sum.other + t.sum.search;
  print_time("reading data, writing reports", whole_time - phases, whole);
  if (t.sum.passes > 0)
    printf("  per scoring pass: %.2f us; per permutation draw: %.2f us\n", 1e6 * seconds(t.sum.score) / t.sum.passes,
           seen.settings.permutation.npermu > 0 ? 1e6 * seconds(draw_time) / seen.settings.permutation.npermu : 0.0);
  if (t.sum.tables > 0)
    printf("  tables (scored patterns x status vectors) counted by sets: %" PRId64 " (%d trees by lists);"
           " per table: %.2f ns whole run, %.2f ns scoring\n",
           t.sum.tables, t.by_lists, 1e9 * whole / static_cast<double>(t.sum.tables),
           1e9 * seconds(t.sum.score) / static_cast<double>(t.sum.tables));
  printf("accounted memory peak: %lu bytes\n", static_cast<unsigned long>(mem_max_consumption));
  return print_checks(t) == 0 ? 0 : 1;
}
