/*
 * Holds the wording of the manual page that is not tied to one option, and puts the help text
 * together. The paragraph arrays feed SECTIONS, which man_sections hands out. help_text takes
 * another path: it runs for_each_help_line, which visits the usage line and then, section by
 * section, help_heading and the help lines of the matching rows of setting_rows. Both paths
 * deliver constant text with static storage, so the pointers and spans stay valid for the whole
 * run. Option letters, keywords and defaults in the paragraphs are typed by hand, so a change of
 * the settings table has to be repeated here.
 */
#include "config/help.h"

namespace {

// Literals that stand side by side join into one string, and only a comma ends a paragraph; this
// array has two. A comma left out between paragraphs still compiles and glues them together, and
// each piece needs its closing blank, or two words run into each other where the pieces meet.
constexpr const char *DESCRIPTION[] = {
    "fenrog maps disease genes by association in case/control genotype data. For every marker it grows the "
    "frequent multi-marker allele patterns (with gaps or wildcards) that the unordered genotype pairs of the "
    "individuals match, scores each marker by the number of strongly associated patterns covering it (chi-squared "
    "statistic of the pattern's 2 x 2 table at least the threshold -x), corrects the scores by a permutation test "
    "(-p) and lists the most strongly associated patterns.",
    "A run needs a chi-squared threshold (-x) and a maximum pattern length (-l). Settings come, in this order, "
    "from the parameter file named by FENROG_PROFILE, from fenrog_profile.txt in the working directory, and from "
    "the command line read from left to right, where -P reads parameter files and the data file's own parameter "
    "lines (lines whose first field begins with \"!\") are read at the place of the data file name. The value "
    "given last wins.",
};

// The tab decides how a paragraph is shown: "linkage (-y l)" before the tab is the tag, and the
// rest is its text. A plain paragraph, such as the one on alleles, must therefore hold no tab, and
// a tagged one should have its tab right after the tag.
constexpr const char *INPUT[] = {
    "One data file: a title line of column names (unless -t -), then one row per individual with fields "
    "separated by white space. Everything from \"#\" or \"!\" to the end of a line is a comment. The status field "
    "(-k, default the second field) holds the affected label or the control label (-u, default a and c); the "
    "marker fields run from -i to -j (default: from the field after the status field to the last field).",
    "fenrog (-y g, the default)\tone field per marker holding both alleles, such as A/G or 1/2.",
    "linkage (-y l)\ttwo adjacent fields per marker, one allele each.",
    "fenro (-y f)\ttwo rows per individual, each holding one allele of every marker.",
    "An allele is a number from 1 to 32767 or a text of one or two characters beginning with a letter; 0 is a "
    "missing allele, and a genotype with a missing allele is missing. A data file may be gzip-compressed or a "
    "pipe.",
    "PLINK binary fileset (--bfile prefix)\tprefix.bed (SNP-major), prefix.bim and prefix.fam; the status is the "
    ".fam phenotype, read as a number (2 affected, 1 control, 0 and -9 missing; with --1 1 affected, 0 control; "
    "with -u its labels), and individuals without one are left out.",
    "PLINK text fileset (--file prefix)\tprefix.ped and prefix.map; the status is the .ped phenotype.",
    "VCF or BCF (--vcf file)\tplain, bgzipped or BCF; the genotypes of the GT field (the phase is ignored), the "
    "statuses from the --pheno file (a sample identifier and a status per line, or family, individual and "
    "status, which also names the sample FID_IID); rows of other samples are ignored.",
    "A fileset or VCF is read as if each individual were a row \"id status marker...\" under a title line of the "
    "marker names, so -i, -j and -t apply as to a data file; chromosomes and positions come from the .bim, the "
    ".map or the VCF. A pattern never spans two chromosomes: the patterns of a marker end where its chromosome "
    "ends (the markers of a data file are on one chromosome). Alleles of more than two characters (indels) are "
    "kept as they are.",
    "Cluster file (--within file)\tone individual a line, \"FID IID cluster\" as PLINK writes it or \"IID "
    "cluster\", matched by individual identifier (the first field of a row of a data file); every permutation keeps "
    "the number of cases of each cluster. An individual without a cluster (not named, or cluster NA) keeps its "
    "status in every permutation; samples not in the data set are ignored.",
    "Subsets, as in PLINK: --keep and --remove list individuals (FID IID or IID per line), --extract and --exclude "
    "markers (names separated by blanks or lines), --chr chromosomes (1-4,22,X); the markers on X, Y, XY and MT "
    "(23 to 26) are left out unless --allow-sex-chr or --chr keeps them. Each says on standard error how many it "
    "left out; a run left without markers, cases or controls stops.",
};

// Each tag names the switch or long option together with the parameter-file keyword of the same
// destination row, such as -R and RES_FILE. The column names of the two tables are listed in the
// order of the columns, so a new or moved column needs a change here too.
constexpr const char *OUTPUTS[] = {
    "Each output has its own channel; + sends it to its standard stream, - suppresses it, anything else names a "
    "file. Reals are written with -c decimals in the reports.",
    "result report (-R, RES_FILE; default standard output)\ta header block, one row per marker with its number, "
    "name, local P value (with permutations) and score, and the line \"# OVERALL_P\" with the overall P value.",
    "null-distribution report (-N, ND_FILE; default off)\tper marker, every -d-th score of the sorted scores of "
    "the permutations and of the observed data.",
    "pattern list (-L, PL_FILE; default standard output)\tthe strongly associated patterns, highest chi-squared "
    "value first, one column per marker.",
    "messages (-M, MESSAGES; default standard error)\tprogress and the memory used.",
    "results table (--results-table, RES_TABLE; default off)\ttab-separated, one heading line, one row per "
    "marker: number, name, chromosome, position, score, local_p, local_p_bound (1/-p, the smallest local P value "
    "the permutations resolve) and beat_all (TRUE when the observed score beat every permutation, so that the "
    "local P value is below local_p_bound), standardized_score (the score against the marker's permutation "
    "scores: minus their mean, over their standard deviation or 1), local_p_tail (the local P value, from a "
    "generalized Pareto tail of the permutation scores where fewer than ten reach the observed one) and "
    "corrected_p (the single-step max-T family-wise P value); NA where a value is not known. Reals are "
    "written in full, as the shortest text that reads back to the same number.",
    "pattern table (--pattern-table, PL_TABLE; default off)\ttab-separated, one heading line, one row per listed "
    "pattern: rank, first, first_name, last, last_name, pattern (alleles joined by \"-\", \"*\" for a wildcard or "
    "gap, such as A-*-G), chi2, aff_with, ctr_with, aff_without, ctr_without, chromosome (NA where the input gives "
    "none).",
    "plot (--plot, PLOT_FILE; default off)\tan SVG picture of -log10 of the local P value and of the score along "
    "the markers (by position where the input gives positions; several chromosomes side by side in the genome's "
    "order, in alternating shades), with the overall P value, the settings and the best markers labelled; with "
    "permutations also -log10 of the corrected P value and the location estimate with its interval.",
    "run log (--out prefix: prefix.log)\tthe command line, the settings, the inputs, every message, the run's "
    "corrected P value and the location estimate (with permutations), the times and the memory.",
    "A table or the plot on standard output must be the only output there.",
};

// The parentheses around the second entry change nothing in the text; they show that its two
// pieces are one paragraph and that no comma is missing between them. The two help options differ
// on purpose: -h ends with 255 and --help with 0, as Kind::usage and Kind::help say.
constexpr const char *EXIT_STATUS[] = {
    "0\ta normal run, and after --help and --version.",
    ("255\tany error (the message, after the file and line or \"Command line:\" where it was found, goes to "
     "standard error), and after -h."),
    "other values\tan internal consistency failure.",
};

constexpr const char *ENVIRONMENT[] = {
    "FENROG_PROFILE\tnames a parameter file read before everything else.",
    "fenrog_profile.txt\ta parameter file in the working directory, read after the one of FENROG_PROFILE.",
};

// Commands begin with two blanks so that they are shown as they stand, and one entry may hold
// several lines separated by a newline. The escapes are for the reader's shell and Python: "\\\n"
// shows a backslash at the end of the line, and "\\t" shows a backslash and a t. A real tab there
// would turn the example into a tagged item.
constexpr const char *EXAMPLES[] = {
    "Scores, P values from 1000 permutations and the pattern list of patterns of up to 6 markers with one gap:",
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 -R results.txt -L patterns.txt cases.txt",
    "The same from a PLINK binary fileset study.bed, study.bim, study.fam, and from a VCF:",
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 -R results.txt -L patterns.txt --bfile study\n"
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 -R results.txt -L patterns.txt --vcf study.vcf.gz --pheno pheno.txt",
    "The same results as tables for R or pandas, and a plot:",
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 -R - -L - --results-table results.tsv \\\n"
    "      --pattern-table patterns.tsv --plot profile.svg cases.txt",
    "Reading the tables in R and in Python:",
    "  res <- read.delim(\"results.tsv\")\n"
    "  pd.read_csv(\"results.tsv\", sep=\"\\t\")",
};

// The two shard commands differ only in --shard and -O. The analysis settings and the seed are the
// same in both, which the merge checks before it writes a report.
constexpr const char *SPLIT_RUNS[] = {
    "A large study can be split into shards of consecutive markers, each run on its own (on its own machine), "
    "and merged into the reports the unsplit run writes, byte for byte apart from the date. Each shard run gets "
    "the settings of the whole run, a fixed seed (-r n), its shard (--shard K/N or --markers FIRST-LAST) and its "
    "part file (-O); it reads only the markers its range needs and writes nothing but its part. fenrog merge "
    "reads the parts, given in any order, checks that they come from one program, one set of settings and one "
    "data set (names, sizes and fingerprints of the data files) and that they cover every marker exactly once, "
    "and writes the reports to the destinations of its own options (the defaults as in a run).",
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 --shard 1/2 -O s1.part cases.txt\n"
    "  fenrog -l 6 -g 1 1 -x 9 -p 1000 -r 1 --shard 2/2 -O s2.part cases.txt\n"
    "  fenrog merge -R results.txt -L patterns.txt s1.part s2.part",
    "workflow/Snakefile in the source runs the shards and the merge with Snakemake, on one machine or a cluster.",
};

// The order here is the order of the sections. OPTIONS has no paragraphs because its text lies in
// the help lines of the settings table; the empty entry keeps its place between DESCRIPTION and
// INPUT. Each span takes its length from its array, so a new paragraph needs no count changed.
constexpr ManSection SECTIONS[] = {
    {"DESCRIPTION", DESCRIPTION},
    {"OPTIONS", {}},
    {"INPUT", INPUT},
    {"OUTPUTS", OUTPUTS},
    {"SPLIT RUNS", SPLIT_RUNS},
    {"EXIT STATUS", EXIT_STATUS},
    {"ENVIRONMENT AND FILES", ENVIRONMENT},
    {"EXAMPLES", EXAMPLES},
};

}  // namespace

// A const object at namespace scope is visible only in its own source file unless an earlier
// declaration says extern. The one in help.h does, so this file must include that header before
// the definitions of this text and of USAGE_LINE.
const char *const PROGRAM_SUMMARY = "association mapping by multi-marker allele patterns";

const char *const USAGE_LINE = "USAGE: fenrog [options] file [options]\n";

const char *help_heading(HelpSection section) {
  switch (section) {
    case HelpSection::switches:
      return "\nOptions:\n========\n";
    case HelpSection::long_options:
      return "\nLong options (value after a blank or \"=\"):\n===========================================\n";
    case HelpSection::split_runs:
      // Leaves the switch for the return below it, so that the function returns a heading on every
      // path. A new HelpSection without a case of its own would get the split-run heading, and it
      // would also have to join the list in for_each_help_line to be shown at all.
      break;
  }
  return "\nSplit runs (one part per shard, then one merge):\n=================================================\n";
}

std::string help_text() {
  std::string text;
  // Nothing is put between the pieces: every line brings its own newline, and a heading also
  // begins with one, which makes the empty line before each section.
  for_each_help_line([&text](const char *line) { text += line; });
  return text;
}

std::span<const ManSection> man_sections() { return SECTIONS; }
