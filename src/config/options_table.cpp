// The rows of the settings table (config/options.h), in the order of
// --help.
#include <algorithm>
#include <array>
#include <limits>

#include "config/options.h"

namespace {

// Accessors of a row's setting.
#define NUMBER_OF(member)                                                               \
  .get = [](const Settings &s) { return SettingValue{static_cast<int64_t>(s.member)}; }, \
  .set = [](Settings &s, const SettingValue &v) { s.member = static_cast<decltype(s.member)>(v.number); }
// The real travels in the second field of SettingValue and the number stays 0. A row that uses
// this accessor therefore needs a kind that fills `real`, as Kind::real does; with an integer kind
// the setter would store 0.0 whatever was typed.
#define REAL_OF(member)                                             \
  .get = [](const Settings &s) { return SettingValue{0, s.member}; }, \
  .set = [](Settings &s, const SettingValue &v) { s.member = v.real; }
// The setter stores the pointer and copies no characters, so the text must live as long as the
// settings are used. The parsers in options.cpp pass on what add_name returns, not the argument or
// the line buffer they read from.
#define TEXT_OF(member)                                                    \
  .get = [](const Settings &s) { return SettingValue{0, 0.0, s.member}; }, \
  .set = [](Settings &s, const SettingValue &v) { s.member = v.text; }
// A column: the field number and the label (a number clears the label, a
// label sets the number to -1).
#define COLUMN_OF(field, label)                                                 \
  .get = [](const Settings &s) { return SettingValue{s.field, 0.0, s.label}; }, \
  .set = [](Settings &s, const SettingValue &v) {                               \
    s.field = static_cast<int32_t>(v.number);                                   \
    s.label = v.text;                                                           \
  }
// A destination: the mode, and the file name for a file (another mode
// leaves the name in place).
#define OUTPUT_OF(member)                                                                        \
  .get = [](const Settings &s) {                                                                 \
    return SettingValue{static_cast<int64_t>(s.member.mode), 0.0, s.member.name};                \
  },                                                                                             \
  .set = [](Settings &s, const SettingValue &v) {                                                \
    s.member.mode = static_cast<Destination>(v.number);                                          \
    if (s.member.mode == Destination::file) s.member.name = v.text;                              \
    s.member.given = true;                                                                       \
  }

// Replaces the default upper bound of a Rule, INT32_MAX, for the chi-squared threshold. With the
// default, a threshold of 3000000000 would be refused. An infinite value does not slip through the
// comparison with this bound, because real_in_range tests for infinity first and gives the
// too_large message.
constexpr double UNBOUNDED = std::numeric_limits<double>::infinity();

// Codes for settings that are on or off, shared by -t and -e. Here code_of looks for the word and
// returns its code, so the order of the entries has no meaning, unlike in the destination arrays
// below.
constexpr Word PLUS_MINUS[] = {{"+", 1}, {"-", 0}};
// The parameter-file words for the same two settings; the codes must agree with PLUS_MINUS, so
// that "-e -" and "HEADER no" both store 0.
constexpr Word YES_NO[] = {{"yes", 1}, {"no", 0}};
// For destinations the place in the array counts: destination_from takes words[0] as the word that
// suppresses the output and words[1] as the one for the standard stream, and does not look at the
// codes. Swapping the entries would make "-R -" write to the standard stream and "-R +" write
// nothing. Any other word is a file name, except an empty one, which is refused.
constexpr Word STANDARD_OUTPUT_SWITCH[] = {{"-", 0}, {"+", 1}};
constexpr Word STANDARD_OUTPUT_KEYWORD[] = {{"none", 0}, {"stdout", 1}};
// Used by MESSAGES alone, whose standard stream is standard error. The switch -M has no such array
// of its own: it shares "-" and "+" with the other destinations, since the sign does not name the
// stream.
constexpr Word STANDARD_ERROR_KEYWORD[] = {{"none", 0}, {"stderr", 1}};

// One message for the three limits after "-m o", because each of them is read by its own row.
// Whether one, two or all three are absent, the user is told the full list that is expected.
constexpr const char *OPTIMISTIC_MISSING =
    "Minimimum number of matching alleles, maximum number of missing alleles,and maximum proportion of missing "
    "alleles expected after -m o";
// The code a row's after_code is compared with, to decide whether the limits of optimistic
// matching follow. It has to equal the code written for "o" and "optimistic" in the MATCHING
// arrays below, which is 2; if the enumerator changes, those entries must change with it, or the
// limits would no longer be read after the word.
constexpr int32_t OPTIMISTIC = static_cast<int32_t>(MatchingMode::optimistic);

// Effect of -g and GAPS, run after both numbers are set. Gaps and wildcards keep their count in
// the same max_gaps, so the mode is what tells the two apart. With "-g 2 3 -w 1" max_gaps ends as
// 1 and the mode as wildcards, while max_gap_length keeps its 3.
void choose_gaps(Settings &s) { s.mining.pattern_mode = PatternMode::gaps; }
// Effect of -u and STATUS_LABELS. Giving labels also selects them as the coding, so a --1 further
// left no longer holds. Only the row of the first label names this effect; the second row of the
// option needs none.
void code_statuses_as_labels(Settings &s) { s.input.status_coding = StatusCoding::labels; }
// The counterpart of choose_gaps for -w and WILDCARDS. Without it the number would be stored in
// max_gaps but still be taken in whatever mode an earlier option had chosen.
void choose_wildcards(Settings &s) { s.mining.pattern_mode = PatternMode::wildcards; }

// From here on come the help lines of the rows. for_each_help_line passes them on untouched, so
// each string must end in a newline, and the column of the colon is kept by hand. Where they
// appear is decided by the section and place of the row that refers to them, not by the order of
// these arrays.
constexpr const char *HELP_P[] = {"-P file[,file..] : Read parameters from file(s)\n"};
// The row takes whole numbers from 1 to 2147483647. It has no too_large message, so
// refuse_too_large adds the bound to the other one: "-l 3000000000" is refused with "-l: Maximum
// pattern length must be > 0 and <= 2147483647".
constexpr const char *HELP_L[] = {"-l n             : Max. length for patterns\n"};
// Both numbers are explained here, and only the row of the first, max_gaps, refers to this text.
// The row of max_gap_length has no help of its own, or the switch would be listed twice. Other
// options with several values, -m and -u, are handled in the same way.
constexpr const char *HELP_G[] = {"-g n n           : Max. number and length of gaps\n"};
// The -w row writes max_gaps like the -g row, but it has no record position: the setting is
// already recorded through the -g row, and together with pattern_mode that one entry covers both
// uses. In the header the two rows have separate lines, each shown only in its own mode.
constexpr const char *HELP_W[] = {"-w n             : Max. number of wildcards\n"};
// The two sources share `least` = 0 and differ in `above`. Without it real_in_range asks for v >=
// 0, with it for v > 0. Both comparisons are written in negated form, so a value that is not a
// number would also be refused.
constexpr const char *HELP_X[] = {"-x n             : Chi-squared threshold value\n"};
constexpr const char *HELP_F[] = {"-f n             : Minimum frequency\n"};
constexpr const char *HELP_N[] = {"-n (+|-)\t  : Accept(+) or reject(-) negative associations\n"};
// "-m o 3 1 0.2" is read by four rows: "o" gives code 2 at position 0, then 3 goes to
// min_matching, 1 to max_missing and 0.2 to max_missing_prop. After "-m c" or "-m p" the three
// limit rows are passed over because their after_code does not match, so the next word of the line
// is not taken as a limit.
constexpr const char *HELP_M[] = {
    "-m (c|p|o m n p) : Method for handling missing data\n",
    "                    c: conservative\n",
    "                    p: pessimistic\n",
    "                    o: optimistic, m is min. number of matches required,\n",
    "                       n is max. number of missing alleles allowed,\n",
    "                       and p is max. proportion of missing alleles allowed\n"};
// This row has a long name and a keyword but no letter. switch_rows never finds it, since its
// letter is 0 and the search refuses 0. Its long option is still checked by the on_switch rule,
// which serves letters and long names alike.
constexpr const char *HELP_MODEL[] = {
    "--model MODEL              : How an individual counts: carrier (the default),\n",
    "                             recessive (two copies) or alleles (chromosomes)\n"};
constexpr const char *HELP_LOCATION_LENGTH[] = {
    "--location-length n        : Max. length of the patterns that place the gene\n",
    "                             (the location estimate; default: -l)\n"};
// Both sources ask for at least 1, so 0 cannot be given to mean none. It follows that a later
// option can change the number of permutations but cannot take back an earlier one, for example
// one set by a parameter file.
constexpr const char *HELP_PERMUTATIONS[] = {"-p n             : Number of permutations\n"};
// A seed may run from -2147483648 to 4294967295, the signed and the unsigned 32-bit range
// together. A negative seed gives its bit pattern, so "-r -1" and "-r 4294967295" start the
// generator with the same seed.
constexpr const char *HELP_R[] = {"-r (n|t)         : Seed for random number generator, or \"t\": from clock\n"};
constexpr const char *HELP_Y[] = {"-y (l|f|g)       : Input file format: (l)inkage, (f)enro, or fenro(g)\n"};
constexpr const char *HELP_T[] = {"-t (+|-)         : Title line: present(+) or absent(-)\n"};
constexpr const char *HELP_U[] = {"-u label label   : Status labels (affected/control)\n"};
// Numbers are typed from 1 and stored from 0. "-k 3" stores field 2 and no label; "-k :status"
// stores -1 and the label "status"; "-k 0" stores -1 and no label. A reader of the setting must
// therefore look at the label before it takes -1 to mean that no field was named.
constexpr const char *HELP_K[] = {"-k (n|:label)    : Status field number or label after colon\n"};
// For the marker columns both sources accept the number 0, unlike the status column, where
// STATUS_FIELD begins at 1. The number 0 is stored as -1 without a label, and as every number
// does, it clears a label given earlier.
constexpr const char *HELP_I[] = {"-i (n|:label)    : Field number or label of first marker\n"};
constexpr const char *HELP_J[] = {"-j (n|:label)    : Field number or label of last marker\n"};
// Accepts 2 to 30. Since the row has its own too_large message, "-c 31" is answered with that text
// and not with the lower-bound message extended by the limit.
constexpr const char *HELP_C[] = {"-c precision     : Output precision for floating-point numbers\n"};
constexpr const char *HELP_E[] = {"-e (+|-)         : Print headers: yes(+) or no(-)\n"};
constexpr const char *HELP_S[] = {
    "-s (t|s|c|e|f)   : Field separarator in pattern list (t)ab, (s)pace, (c)omma,\n",
    "                   s(e)micolon, or (f)ormatted output\n"};
// Some source lines hold two strings, but every string is still one line of help with its own
// newline. The entries are counted as strings, so a comma lost between two of them would join two
// lines into one entry without changing the printed text.
constexpr const char *HELP_B[] = {
    "-b (h|v|n|c|-)   : Print marker labels in pattern list\n", "                    h: horizontally\n",
    "                    v: vertically\n", "                    n: numbers only\n",
    "                    c: compressed numbers\n", "                    -: suppress\n"};
// The bounds are inclusive: 0 and 100 are both accepted.
constexpr const char *HELP_A[] = {"-a n             : Number of space characters between markers in pattern list\n"};
constexpr const char *HELP_O[] = {
    "-o (x|l|s|a)     : Pattern information format:\n", "                    x: chi-squared value only,\n",
    "                    l: relative frequencies, long format\n",
    "                    s: relative frequencies, short format\n", "                    a: absolute frequencies\n"};
constexpr const char *HELP_Z[] = {"-z n             : Number of patterns in pattern list\n"};
constexpr const char *HELP_D[] = {"-d n             : Output every nth value from null distribution\n"};
// The destination rows note in `given` that an option has named the output, whichever of the three
// forms was used. "-L -" thus counts as named just as a file does, which keeps a suppressed output
// apart from one that was left at its default.
constexpr const char *HELP_LIST[] = {"-L (+|-|file)    : Write patterns to file, to stdout(+), or suppress output(-)\n"};
constexpr const char *HELP_RESULTS[] = {
    "-R (+|-|file)    : Write results to file, to stdout(+), or suppress output(-)\n"};
constexpr const char *HELP_NULLS[] = {"-N (+|-|file)    : Write null distribution to file, to stdout(+),\n",
                                       "                   or suppress output(-)\n"};
// Unlike the other settings, the search path grows: add_path_directory appends to it, so a second
// -D adds to the first and does not replace it. The row has no accessors for that reason, and the
// path stops the run with the too_large message once MAX_PATH_DIRS entries are in use.
constexpr const char *HELP_DIRS[] = {"-D dir[,dir..]   : Add directories to parameter file search path\n"};
constexpr const char *HELP_MESSAGES[] = {
    "-M (+|-|file)    : Write messages to file, to stderr(+), or suppress output(-)\n"};
// assign copies this setting into the allocator's own mem_abort_level as soon as it is read, so
// the quota already covers the rest of the start-up. A setter called directly, without assign,
// would change the settings but not the limit in force. The value is taken as a 64-bit pattern,
// which makes -1 the largest quota.
constexpr const char *HELP_Q[] = {"-q n             : Memory quota (bytes)\n"};
// The value 0 passes because the row keeps the default lower bound; negative numbers are refused.
// The row has neither a type nor a record position, so a part file does not carry the number of
// threads.
constexpr const char *HELP_THREADS[] = {"-T n             : Number of threads, 0: every core the process may use\n"};
constexpr const char *HELP_H[] = {"-h               : Display this help message\n"};
// The rows for --bfile, --file and --vcf have no accessors, and switch_value has no case for their
// kind: it would stop with an internal error. The same holds for the parameter files, the
// directories, --shard, --markers, -h, --help and --version. Whoever walks the command line has to
// deal with these kinds before asking for a value.
constexpr const char *HELP_BFILE[] = {"--bfile prefix             : Read the PLINK binary fileset prefix.bed/.bim/.fam\n"};
constexpr const char *HELP_FILE[] = {"--file prefix              : Read the PLINK text fileset prefix.ped/.map\n"};
// The `invalid` message of this row does not speak of a malformed name. It is the text for a build
// that cannot read VCF or BCF, and it tells the user how to get one that can.
constexpr const char *HELP_VCF[] = {"--vcf file                 : Read a VCF or BCF file (statuses from --pheno)\n"};
constexpr const char *HELP_PHENO[] = {"--pheno file               : Read statuses (2 affected, 1 control) from file\n"};
constexpr const char *HELP_WITHIN[] = {
    "--within file              : Permute within the clusters of file (FID IID cluster)\n"};
// The setting status_coding has two rows. The one for --1 has only a setter, which ignores the
// value it is given and stores zero_one; the other can be read and recorded but belongs to no
// option. Code that walks the whole table must therefore expect rows whose `get` is null.
constexpr const char *HELP_ONE[] = {"--1                        : Read phenotypes 1 as affected, 0 as control (PLINK's --1)\n"};
// For --keep, --remove, --extract and --exclude only the file name is stored while the options are
// read. A file that does not exist is not noticed by switch_value, and a repeated option replaces
// the earlier name, so two lists cannot be added together.
constexpr const char *HELP_KEEP[] = {"--keep file                : Keep only the individuals listed in file (FID IID or IID)\n"};
constexpr const char *HELP_REMOVE[] = {"--remove file              : Leave out the individuals listed in file\n"};
constexpr const char *HELP_EXTRACT[] = {"--extract file             : Keep only the markers named in file\n"};
constexpr const char *HELP_EXCLUDE[] = {"--exclude file             : Leave out the markers named in file\n"};
// switch_value parses the list once with a temporary ChromosomeList, only to refuse a bad one
// while the option is at hand. The result is dropped and the text itself is stored, so that the
// setting can be recorded as typed; whoever needs the chromosomes parses the text again.
constexpr const char *HELP_CHR[] = {"--chr list                 : Keep only the markers on these chromosomes (1-4,22,X)\n"};
// A flag takes no word from the command line: switch_value returns 1 without looking at its text.
// The row leaves its switch position at -1, which long_option_rows reads as 0, or the option would
// not be found. No option sets the flag back to 0.
constexpr const char *HELP_ALLOW_SEX_CHR[] = {
    "--allow-sex-chr            : Keep the markers on X, Y, XY and MT (left out by default)\n"};
constexpr const char *HELP_RESULTS_TABLE[] = {"--results-table (+|-|file) : Write results as a tab-separated table\n"};
constexpr const char *HELP_PATTERN_TABLE[] = {"--pattern-table (+|-|file) : Write patterns as a tab-separated table\n"};
constexpr const char *HELP_PLOT[] = {
    "--plot (+|-|file)          : Draw scores and P values along the markers (SVG)\n",
    "                             to file, to stdout(+), or suppress output(-)\n"};
// The three words are the same on the command line and after PROGRESS, so both rules of the row
// share PROGRESS_WORDS. The choice is not recorded, but the merge accepts the option itself.
constexpr const char *HELP_PROGRESS[] = {
    "--progress (auto|all|none) : Progress messages: redrawn with times on a terminal,\n",
    "                             one per percent of the markers on a file or pipe\n",
    "                             (auto); every update (all); none\n"};
constexpr const char *HELP_OUT[] = {
    "--out prefix               : Write the outputs that no option names to\n",
    "                             prefix.results.txt, prefix.results.tsv,\n",
    "                             prefix.patterns.tsv and prefix.svg, the log to prefix.log\n"};
constexpr const char *HELP_OUT_WITH[] = {
    "--out-with (list|nulls)    : With --out, also the pattern list prefix.patterns.txt\n",
    "                             or the null distributions prefix.nulls.txt (list,nulls)\n"};
// --help, --version and -h are marked for the merge as well, so that they also work after the word
// "merge".
constexpr const char *HELP_HELP[] = {"--help                     : Display this help message on standard output\n"};
constexpr const char *HELP_VERSION[] = {"--version                  : Display the program's name and version\n"};
constexpr const char *HELP_SHARD[] = {"--shard K/N                : Analyse shard K of N near-equal marker ranges\n"};
constexpr const char *HELP_MARKERS[] = {
    "--markers FIRST-LAST       : Analyse the markers FIRST to LAST (counted from 1)\n"};
// -O and --part are two rows with the same setting, since the messages of each name the option
// that was typed. Only the first refers to this help text, which covers both. The kind part_file
// refuses "-" and "+", so that a part cannot go to a standard stream.
constexpr const char *HELP_PART[] = {"-O file, --part file       : Write the shard's part to file (needs a seed -r n)\n"};
// The row that shows this text has no kind, letter or long name; it exists for the help alone. The
// options named here are written by hand, while the ones accepted follow the `merge` mark of the
// rows, so a row that gains the mark should be added to this list.
constexpr const char *HELP_MERGE[] = {
    "merge [options] part...    : fenrog merge: the reports of the whole run from its\n",
    "                             parts; options: -L, -R, -N, -M, -q, --results-table,\n",
    "                             --pattern-table, --plot, --out, --out-with, --progress\n"};

// The code is the separator character itself, so the setter can cast it straight to the field: "-s
// e" stores ';'. The code '\0' stands for formatted output and is no character to be written
// between fields.
constexpr Word SEPARATOR_SWITCH[] = {{"t", '\t'}, {"s", ' '}, {"c", ','}, {"e", ';'}, {"f", '\0'}};
constexpr Word SEPARATOR_KEYWORD[] = {
    {"tab", '\t'}, {"space", ' '}, {"comma", ','}, {"semicolon", ';'}, {"formatted", '\0'}};
// The codes are stored as the matching mode by a cast, so they must be the values of MatchingMode.
// Their order in the array does not matter, as code_of searches by the word. The comparison is
// exact: "-m C" is refused.
constexpr Word MATCHING_SWITCH[] = {{"c", 1}, {"p", 0}, {"o", 2}};
constexpr Word MATCHING_KEYWORD[] = {{"conservative", 1}, {"pessimistic", 0}, {"optimistic", 2}};
// Used by both sources. Code 0 is the carrier rule, the default, and this is the value for which
// the row leaves the model out of part files and header.
constexpr Word MODEL_WORDS[] = {{"carrier", 0}, {"recessive", 1}, {"alleles", 2}};
// The letters and the codes run in different orders: "g" has 1 and "f" has 2. FORMAT_KEYWORD has
// to give the same code for the same format, or a parameter file and the command line would
// disagree.
constexpr Word FORMAT_SWITCH[] = {{"l", 0}, {"f", 2}, {"g", 1}};
constexpr Word FORMAT_KEYWORD[] = {{"linkage", 0}, {"fenro", 2}, {"fenrog", 1}};
// Here "-" is one of the choices, code 0 for no labels, and not a destination. It is found by
// code_of like the other words and may stand anywhere in the array.
constexpr Word LABELS_SWITCH[] = {{"h", 1}, {"v", 2}, {"n", 3}, {"c", 4}, {"-", 0}};
constexpr Word LABELS_KEYWORD[] = {{"horizontal", 1}, {"vertical", 2}, {"number", 3}, {"cnum", 4}, {"none", 0}};
constexpr Word INFO_SWITCH[] = {{"x", 0}, {"l", 1}, {"s", 2}, {"a", 3}};
constexpr Word INFO_KEYWORD[] = {{"x2", 0}, {"long", 1}, {"short", 2}, {"abs", 3}};
// The codes look reversed because the setting is positive_only, the opposite of what the option
// asks. "-n +" accepts negative associations and stores 0; "-n -" stores 1. The header turns it
// round once more with yes_when_false3, so that a stored 0 is shown as "yes".
constexpr Word NEGATIVE_SWITCH[] = {{"+", 0}, {"-", 1}};
constexpr Word NEGATIVE_KEYWORD[] = {{"yes", 0}, {"no", 1}};
// seed_from compares the argument with words[0].text and does not use the code. It reads this
// entry without checking that there is one, so every row of kind seed must have a word list in
// each rule that can be used.
constexpr Word CLOCK_SWITCH[] = {{"t", 0}};
constexpr Word CLOCK_KEYWORD[] = {{"time", 0}};
// The codes are bits that can be joined. code_of compares whole words and does not split at the
// comma, so both orders of the pair are listed, and "list,list" is refused. A third output would
// need 15 entries: 3 single words, 6 ordered pairs and 6 ordered triples.
constexpr Word OUT_WITH_WORDS[] = {{"list", OUT_WITH_LIST},
                                   {"nulls", OUT_WITH_NULLS},
                                   {"list,nulls", OUT_WITH_LIST | OUT_WITH_NULLS},
                                   {"nulls,list", OUT_WITH_LIST | OUT_WITH_NULLS}};
constexpr Word PROGRESS_WORDS[] = {{"auto", 0}, {"all", 1}, {"none", 2}};
// For a data-set option the entry is not a word the user types: the text is the extension that
// goes with the prefix, and the code is the DataSource to store. With "--bfile study" the
// extension gives study.bed.
constexpr Word BINARY_FILESET[] = {{".bed", static_cast<int32_t>(DataSource::plink_binary)}};
constexpr Word TEXT_FILESET[] = {{".ped", static_cast<int32_t>(DataSource::plink_text)}};
constexpr Word VCF_FILE[] = {{"", static_cast<int32_t>(DataSource::vcf)}};

constexpr SettingRow ROWS[] = {
    {.name = "parameter_files",
     .kind = Kind::parameter_files,
     .letter = 'P',
     .on_switch = {.position = 0, .missing = "List of parameter files expected after -P"},
     .help = HELP_P},
    {.name = "max_length",
     .type = ValueType::integer,
     NUMBER_OF(mining.max_length),
     .kind = Kind::integer,
     .letter = 'l',
     .keyword = "MAXLENGTH",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Maximum pattern length expected after -l",
                   .invalid = "-l: Maximum pattern length must be > 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Maximum pattern length expected after MAXLENGTH",
                    .invalid = "MAXLENGTH: Maximum length must be > 0"},
     .record = 3,
     .header = {3, "# Max. pattern length:                    ", HeaderFormat::int6},
     .help = HELP_L},
    {.name = "max_gaps",
     .type = ValueType::integer,
     NUMBER_OF(mining.max_gaps),
     .kind = Kind::integer,
     .letter = 'g',
     .keyword = "GAPS",
     .on_switch = {.position = 0,
                   .missing = "Maximum number of gaps and maximum gap length expected after -g",
                   .invalid = "-g: Max. number of gaps and max. gap length must be >= 0"},
     .on_keyword = {.position = 0,
                    .missing = "Max. number and length of gaps expected after GAPS",
                    .invalid = "GAPS: Max. number of gaps must be >= 0"},
     .effect = choose_gaps,
     .record = 4,
     .header = {4, "# Max. number of gaps:                    ", HeaderFormat::int6, Shown::gaps},
     .help = HELP_G},
    // The command line accepts a gap length of 0, a parameter file does not.
    {.name = "max_gap_length",
     .type = ValueType::integer,
     NUMBER_OF(mining.max_gap_length),
     .kind = Kind::integer,
     .letter = 'g',
     .keyword = "GAPS",
     .on_switch = {.position = 1,
                   .missing = "Maximum number of gaps and maximum gap length expected after -g",
                   .invalid = "-g: Max. number of gaps and max. gap length must be >= 0"},
     .on_keyword = {.position = 1,
                    .least = 1,
                    .missing = "Max. gap length expected",
                    .invalid = "GAPS: Max. length must be > 0"},
     .record = 5,
     .header = {5, "# Max. gap length                         ", HeaderFormat::int6, Shown::gaps}},
    // The wildcards share max_gaps with the gaps.
    {.name = "max_gaps",
     .type = ValueType::integer,
     NUMBER_OF(mining.max_gaps),
     .kind = Kind::integer,
     .letter = 'w',
     .keyword = "WILDCARDS",
     .on_switch = {.position = 0,
                   .missing = "Maximum number of wildcards expected after -w",
                   .invalid = "-w: Max. no wildcards must be > 0"},
     .on_keyword = {.position = 0,
                    .missing = "Max. number of wildcards expected after WILDCARDS",
                    .invalid = "MAXWILDCARDS: number must be >= 0"},
     .effect = choose_wildcards,
     .header = {6, "# Max. number of wildcards:               ", HeaderFormat::int6, Shown::wildcards},
     .help = HELP_W},
    // Set by the gap and wildcard options, whichever comes last.
    {.name = "pattern_mode", .type = ValueType::integer, NUMBER_OF(mining.pattern_mode), .record = 10},
    // The command line accepts the threshold 0, a parameter file does not.
    {.name = "min_chi2",
     .type = ValueType::real,
     REAL_OF(mining.min_chi2),
     .kind = Kind::real,
     .letter = 'x',
     .keyword = "THRESHOLD",
     .on_switch = {.position = 0,
                   .most = UNBOUNDED,
                   .missing = "Chi-squared threshold expected after -x",
                   .invalid = "-x: Chi-squared threshold must be positive",
                   .too_large = "-x: Invalid value: the chi-squared threshold is beyond the range of real numbers"},
     .on_keyword = {.position = 0,
                    .most = UNBOUNDED,
                    .above = true,
                    .missing = "Chi-squared threshold value expected after THRESHOLD",
                    .invalid = "THRESHOLD: Chi-squared threshold must be greater than zero",
                    .too_large = "THRESHOLD: Invalid value: the chi-squared threshold is beyond the range of real "
                                 "numbers"},
     .record = 1,
     .header = {1, "# Chi-squared threshold:         ", HeaderFormat::real15},
     .help = HELP_X},
    {.name = "min_freq",
     .type = ValueType::integer,
     NUMBER_OF(mining.min_freq),
     .kind = Kind::integer,
     .letter = 'f',
     .keyword = "MINFREQ",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Minimum frequency expected after -f",
                   .invalid = "-f: Min. frequency must be >= 1"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Minimum frequency expected after MINFREQ",
                    .invalid = "MINFREQ: Minimum frequency must be greater than zero"},
     .record = 6,
     .header = {2, "# Min. pattern frequency:                 ", HeaderFormat::int6},
     .help = HELP_F},
    {.name = "positive_only",
     .type = ValueType::integer,
     NUMBER_OF(mining.positive_only),
     .kind = Kind::choice,
     .letter = 'n',
     .keyword = "NEGATIVE",
     .on_switch = {.position = 0,
                   .words = NEGATIVE_SWITCH,
                   .missing = "\"+\" or \"-\" expected after -n",
                   .invalid = "-n: \"+\" or \"-\" expected"},
     .on_keyword = {.position = 0,
                    .words = NEGATIVE_KEYWORD,
                    .missing = "\"yes\" or \"no\" expected after NEGATIVE",
                    .invalid = "NEGATIVE: \"yes\" or \"no\" expected"},
     .record = 11,
     .header = {7, "# Negative associations:                     ", HeaderFormat::yes_when_false3},
     .help = HELP_N},
    {.name = "matching_mode",
     .type = ValueType::integer,
     NUMBER_OF(missing.matching_mode),
     .kind = Kind::choice,
     .letter = 'm',
     .keyword = "MISSING",
     .on_switch = {.position = 0,
                   .words = MATCHING_SWITCH,
                   .missing = "\"c\", \"p\", or \"o\" expected after -m",
                   .invalid = "-m: \"c\", \"p\", or \"o\" expected"},
     .on_keyword = {.position = 0,
                    .words = MATCHING_KEYWORD,
                    .missing = "\"conservative\", \"optimistic\", or \"pessimistic\" expected after MISSING",
                    .invalid = "MISSING: \"conservative\", \"optimistic\", or \"pessimistic\" expected"},
     .record = 9,
     .header = {8, "# Pattern matching:                 ", HeaderFormat::keyword12},
     .help = HELP_M},
    // The limits of optimistic matching, read after "o" (-m) or
    // "optimistic" (MISSING) only.
    {.name = "min_matching",
     .type = ValueType::integer,
     NUMBER_OF(missing.min_matching),
     .kind = Kind::integer,
     .letter = 'm',
     .keyword = "MISSING",
     .on_switch = {.position = 1,
                   .least = 1,
                   .missing = OPTIMISTIC_MISSING,
                   .invalid = "-m o: Min. number of matching alleles must be > 0",
                   .after_code = OPTIMISTIC},
     .on_keyword = {.position = 1,
                    .least = 1,
                    .missing = "MISSING optimistic: Min. number of matches expected",
                    .invalid = "MISSING optimistic: Min. number of matches must be > 0",
                    .after_code = OPTIMISTIC},
     .record = 29,
     .header = {9, "#       Min. matching:                    ", HeaderFormat::int6, Shown::optimistic}},
    {.name = "max_missing",
     .type = ValueType::integer,
     NUMBER_OF(missing.max_missing),
     .kind = Kind::integer,
     .letter = 'm',
     .keyword = "MISSING",
     .on_switch = {.position = 2,
                   .missing = OPTIMISTIC_MISSING,
                   .invalid = "-m o: Max. number of missing alleles must be >= 0",
                   .after_code = OPTIMISTIC},
     .on_keyword = {.position = 2,
                    .missing = "MISSING optimistic: Max. number of missing alleles expected",
                    .invalid = "MISSING optimistic: Max. number of missing alleles must be >= 0",
                    .after_code = OPTIMISTIC},
     .record = 30,
     .header = {10, "#       Max. missing:                     ", HeaderFormat::int6, Shown::optimistic}},
    {.name = "max_missing_prop",
     .type = ValueType::real,
     REAL_OF(missing.max_missing_prop),
     .kind = Kind::real,
     .letter = 'm',
     .keyword = "MISSING",
     .on_switch = {.position = 3,
                   .most = 1,
                   .missing = OPTIMISTIC_MISSING,
                   .invalid = "-m o: Max. proportion of missing alleles must be in[0,1]",
                   .after_code = OPTIMISTIC},
     .on_keyword = {.position = 3,
                    .most = 1,
                    .missing = "MISSING optimistic: Max. proportion of missing alleles expected",
                    .invalid = "MISSING optimistic: Max. proportion of missing alleles must be in [0,1]",
                    .after_code = OPTIMISTIC},
     .record = 31},
    // The genotype model; part files and the header name it only when it is
    // not the carrier rule, so the default run's files stay as they were.
    {.name = "genotype_model",
     .type = ValueType::integer,
     NUMBER_OF(mining.genotype_model),
     .kind = Kind::choice,
     .long_name = "model",
     .keyword = "MODEL",
     .on_switch = {.position = 0,
                   .words = MODEL_WORDS,
                   .missing = "\"carrier\", \"recessive\", or \"alleles\" expected after --model",
                   .invalid = "--model: \"carrier\", \"recessive\", or \"alleles\" expected"},
     .on_keyword = {.position = 0,
                    .words = MODEL_WORDS,
                    .missing = "\"carrier\", \"recessive\", or \"alleles\" expected after MODEL",
                    .invalid = "MODEL: \"carrier\", \"recessive\", or \"alleles\" expected"},
     .record = 44,
     .record_unless_default = true,
     .header = {14, "# Genotype model:                   ", HeaderFormat::keyword12, Shown::unless_default},
     .section = HelpSection::long_options,
     .help = HELP_MODEL},
    // The location estimate's patterns may be longer (or shorter) than the
    // scored ones; recorded only when given.
    {.name = "location_length",
     .type = ValueType::integer,
     NUMBER_OF(mining.location_length),
     .kind = Kind::integer,
     .long_name = "location-length",
     .keyword = "LOCATIONLENGTH",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Maximum pattern length expected after --location-length",
                   .invalid = "--location-length: Maximum pattern length must be > 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Maximum pattern length expected after LOCATIONLENGTH",
                    .invalid = "LOCATIONLENGTH: Maximum length must be > 0"},
     .record = 45,
     .record_unless_default = true,
     .section = HelpSection::long_options,
     .help = HELP_LOCATION_LENGTH},
    {.name = "npermu",
     .type = ValueType::integer,
     NUMBER_OF(permutation.npermu),
     .kind = Kind::integer,
     .letter = 'p',
     .keyword = "PERMUTATIONS",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Number of permutations expected after -p",
                   .invalid = "-p: Number of permutations must be > 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Number of permutations expected after PERMUTATIONS",
                    .invalid = "PERMUTATIONS: number must be > 0"},
     .record = 2,
     .header = {11, "# Number of permutations:             ", HeaderFormat::int10, Shown::with_permutations},
     .help = HELP_PERMUTATIONS},
    // The clock word takes the seed from the clock.
    {.name = "rndseed",
     .type = ValueType::unsigned_integer,
     .get = [](const Settings &s) {
       // The seed needs two facts and SettingValue has no flag, so `real` carries whether the
       // clock chose it: 1.0 for yes, 0.0 for no. seed_from fills the two fields in the same way.
       return SettingValue{s.permutation.rndseed, s.permutation.seed_from_clock ? 1.0 : 0.0};
     },
     .set = [](Settings &s, const SettingValue &v) {
       // The cast loses nothing for a value from seed_from, which has already brought the seed
       // into 0 to 4294967295; a typed -1 arrives here as 4294967295.
       s.permutation.rndseed = static_cast<uint32_t>(v.number);
       // Written on every call, not only for the clock word, so that "-r t" followed by "-r 5"
       // leaves the flag false. A typed number leaves `real` at its default 0.0.
       s.permutation.seed_from_clock = v.real != 0.0;
     },
     .kind = Kind::seed,
     .letter = 'r',
     .keyword = "RNDSEED",
     .on_switch = {.position = 0,
                   .words = CLOCK_SWITCH,
                   .missing = "Random number seed or \"time\" expected after -r",
                   .invalid = "-r: Seed value or \"t\" expected"},
     .on_keyword = {.position = 0,
                    .words = CLOCK_KEYWORD,
                    .missing = "Seed for random number generator or \"time\" expected after RNDSEED",
                    .invalid = "RNDSEED: Seed value or \"time\" expected"},
     .record = 7,
     .header = {12, "# Seed for random number generator:   ", HeaderFormat::unsigned10, Shown::with_permutations},
     .help = HELP_R},
    {.name = "input_format",
     .type = ValueType::integer,
     NUMBER_OF(input.input_format),
     .kind = Kind::choice,
     .letter = 'y',
     .keyword = "FORMAT",
     .on_switch = {.position = 0,
                   .words = FORMAT_SWITCH,
                   .missing = "\"l\", \"f\", or \"g\" expected after -y",
                   .invalid = "-y: \"l\", \"f\", or \"g\" expected"},
     .on_keyword = {.position = 0,
                    .words = FORMAT_KEYWORD,
                    .missing = "\"linkage\", \"fenro\", or \"fenrog\" expected after FORMAT",
                    .invalid = "FORMAT: \"linkage\", \"fenro\", or \"fenrog\" expected"},
     .record = 8,
     .help = HELP_Y},
    {.name = "title_line",
     .type = ValueType::integer,
     NUMBER_OF(input.title_line),
     .kind = Kind::choice,
     .letter = 't',
     .keyword = "TITLE_LINE",
     .on_switch = {.position = 0,
                   .words = PLUS_MINUS,
                   .missing = "\"+\" or \"-\" expected after -t",
                   .invalid = "-t: \"+\" or \"-\" expected"},
     .on_keyword = {.position = 0,
                    .words = YES_NO,
                    .missing = "\"yes\" or \"no\" expected after TITLE_LINE",
                    .invalid = "TITLE_LINE: \"yes\" or \"no\" expected"},
     .record = 22,
     .help = HELP_T},
    {.name = "label_a",
     .type = ValueType::text,
     TEXT_OF(input.label_a),
     .kind = Kind::text,
     .letter = 'u',
     .keyword = "STATUS_LABELS",
     .on_switch = {.position = 0, .missing = "Labels for affecteds and controls expected after -u"},
     .on_keyword = {.position = 0, .missing = "Labels for affected and control statuses expected after STATUS_LABELS"},
     .effect = code_statuses_as_labels,
     .record = 27,
     .help = HELP_U},
    {.name = "label_c",
     .type = ValueType::text,
     TEXT_OF(input.label_c),
     .kind = Kind::text,
     .letter = 'u',
     .keyword = "STATUS_LABELS",
     .on_switch = {.position = 1, .missing = "Labels for affecteds and controls expected after -u"},
     .on_keyword = {.position = 1, .missing = "Labels for affected and control statuses expected after STATUS_LABELS"},
     .record = 28},
    // The command line accepts the number 0 (no status field), a parameter
    // file does not.
    {.name = "status_field",
     .type = ValueType::integer,
     COLUMN_OF(input.status_field, input.status_label),
     .kind = Kind::column,
     .letter = 'k',
     .keyword = "STATUS_FIELD",
     .on_switch = {.position = 0,
                   .missing = "Field number or quoted label expected after -k",
                   .invalid = "-k: field number must be >= 0",
                   .empty = "-k: Empty label",
                   .out_of_range = "-k: field number must be >= 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Field number or quoted label expected after STATUS_FIELD",
                    .invalid = "STATUS_FIELD: field number or quoted label expected",
                    .empty = "STATUS_FIELD: Empty label",
                    .unclosed = "STATUS_FIELD: Closing quote missing",
                    .out_of_range = "STATUS_FIELD: Field number must be > 0"},
     .record = 24,
     .help = HELP_K},
    {.name = "status_label", .type = ValueType::text, TEXT_OF(input.status_label), .record = 13},
    {.name = "first_marker",
     .type = ValueType::integer,
     COLUMN_OF(input.first_marker, input.first_marker_label),
     .kind = Kind::column,
     .letter = 'i',
     .keyword = "FIRST_MARKER",
     .on_switch = {.position = 0,
                   .missing = "Field number or quoted label expected after -i",
                   .invalid = "-i: field number must be >= 0",
                   .empty = "-i: Empty label",
                   .out_of_range = "-i: field number must be >= 0"},
     .on_keyword = {.position = 0,
                    .missing = "Field number or quoted label expected after FIRST_MARKER",
                    .invalid = "FIRST_MARKER: field number or quoted label expected",
                    .empty = "FIRST_MARKER: Empty label",
                    .unclosed = "FIRST_MARKER: Closing quote missing",
                    .out_of_range = "FIRST_MARKER: Field number must be >= 0"},
     .record = 25,
     .help = HELP_I},
    {.name = "first_marker_label", .type = ValueType::text, TEXT_OF(input.first_marker_label), .record = 14},
    {.name = "last_marker",
     .type = ValueType::integer,
     COLUMN_OF(input.last_marker, input.last_marker_label),
     .kind = Kind::column,
     .letter = 'j',
     .keyword = "LAST_MARKER",
     .on_switch = {.position = 0,
                   .missing = "Field number or quoted label expected after -j",
                   .invalid = "-j: field number must be >= 0",
                   .empty = "-j: Empty label",
                   .out_of_range = "-j: field number must be >= 0"},
     .on_keyword = {.position = 0,
                    .missing = "Field number or quoted label expected after LAST_MARKER",
                    .invalid = "LAST_MARKER: field number or quoted label expected",
                    .empty = "LAST_MARKER: Empty label",
                    .unclosed = "LAST_MARKER: Closing quote missing",
                    .out_of_range = "LAST_MARKER: Field number must be >= 0"},
     .record = 26,
     .help = HELP_J},
    {.name = "last_marker_label", .type = ValueType::text, TEXT_OF(input.last_marker_label), .record = 15},
    {.name = "precision",
     .type = ValueType::integer,
     NUMBER_OF(output.precision),
     .kind = Kind::integer,
     .letter = 'c',
     .keyword = "PRECISION",
     .on_switch = {.position = 0,
                   .least = 2,
                   .most = 30,
                   .missing = "Floating-point output precision expected after -c",
                   .invalid = "-c: Floating-point precision must be > 1",
                   .too_large = "-c: Floating-point precision must be <= 30"},
     .on_keyword = {.position = 0,
                    .least = 2,
                    .most = 30,
                    .missing = "Floating-point output precision expected after PRECISION",
                    .invalid = "PRECISION: precision must be at least 2",
                    .too_large = "PRECISION: precision must be at most 30"},
     .record = 21,
     .help = HELP_C},
    {.name = "header",
     .type = ValueType::integer,
     NUMBER_OF(output.header),
     .kind = Kind::choice,
     .letter = 'e',
     .keyword = "HEADER",
     .on_switch = {.position = 0,
                   .words = PLUS_MINUS,
                   .missing = "\"+\" or \"-\" expected after -e",
                   .invalid = "-e: \"+\" or \"-\" expected"},
     .on_keyword = {.position = 0,
                    .words = YES_NO,
                    .missing = "\"yes\" or \"no\" expected after HEADER",
                    .invalid = "HEADER: \"yes\" or \"no\" expected"},
     .record = 23,
     .help = HELP_E},
    {.name = "field_separator",
     .type = ValueType::character,
     NUMBER_OF(output.field_separator),
     .kind = Kind::choice,
     .letter = 's',
     .keyword = "SEPARATOR",
     .on_switch = {.position = 0,
                   .words = SEPARATOR_SWITCH,
                   .missing = "\"t\", \"s\", \"c\", \"e\", or \"f\"  expected after -s",
                   .invalid = "-s: \"t\", \"s\", \"c\", \"e\", or \"f\"  expected"},
     .on_keyword = {.position = 0,
                    .words = SEPARATOR_KEYWORD,
                    .missing = "\"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected after SEPARATOR",
                    .invalid = "SEPARATOR: \"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected"},
     .record = 12,
     .help = HELP_S},
    {.name = "marker_output",
     .type = ValueType::integer,
     NUMBER_OF(output.marker_output),
     .kind = Kind::choice,
     .letter = 'b',
     .keyword = "MK_LABELS",
     .on_switch = {.position = 0,
                   .words = LABELS_SWITCH,
                   .missing = "\"h\", \"v\", \"n\", \"c\", or \"-\" expected after -b",
                   .invalid = "-b: \"h\", \"v\", \"n\", \"c\", or \"-\" expected"},
     .on_keyword = {.position = 0,
                    .words = LABELS_KEYWORD,
                    .missing = "\"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected after MK_LABELS",
                    .invalid = "MK_LABELS: \"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected"},
     .record = 17,
     .help = HELP_B},
    {.name = "field_spacing",
     .type = ValueType::integer,
     NUMBER_OF(output.field_spacing),
     .kind = Kind::integer,
     .letter = 'a',
     .keyword = "SPACING",
     .on_switch = {.position = 0,
                   .most = 100,
                   .missing = "Number of space characters expected after -a",
                   .invalid = "-a: Number of space characters must be >= 0",
                   .too_large = "-a: Number of space characters must be <= 100"},
     .on_keyword = {.position = 0,
                    .most = 100,
                    .missing = "Number of space characters expected after SPACING",
                    .invalid = "SPACING: number of space characters must be >= 0",
                    .too_large = "SPACING: number of space characters must be <= 100"},
     .record = 16,
     .help = HELP_A},
    {.name = "pattern_info",
     .type = ValueType::integer,
     NUMBER_OF(output.pattern_info),
     .kind = Kind::choice,
     .letter = 'o',
     .keyword = "PATTERN_INFO",
     .on_switch = {.position = 0,
                   .words = INFO_SWITCH,
                   .missing = "\"x\", \"l\", \"s\", or \"a\" expected after -o",
                   .invalid = "-o: \"x\", \"l\", \"s\", or \"a\" expected"},
     .on_keyword = {.position = 0,
                    .words = INFO_KEYWORD,
                    .missing = "\"x2\", \"long\", \"short\", or \"abs\" expected after PATTERN_INFO",
                    .invalid = "PATTERN_INFO: \"x2\", \"long\", \"short\", or \"abs\" expected"},
     .record = 18,
     .help = HELP_O},
    {.name = "pattern_list_size",
     .type = ValueType::integer,
     NUMBER_OF(output.pattern_list_size),
     .kind = Kind::integer,
     .letter = 'z',
     .keyword = "PL_SIZE",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Pattern list size expected after -z",
                   .invalid = "-z: Pattern list size must be > 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Pattern list size expected after PL_SIZE",
                    .invalid = "PL_SIZE: Pattern list size must be > 0"},
     .record = 20,
     .help = HELP_Z},
    {.name = "nd_step",
     .type = ValueType::integer,
     NUMBER_OF(output.nd_step),
     .kind = Kind::integer,
     .letter = 'd',
     .keyword = "ND_STEP",
     .on_switch = {.position = 0,
                   .least = 1,
                   .missing = "Stepsize in null distribution output expected after -d",
                   .invalid = "-d: Stepsize must be > 0"},
     .on_keyword = {.position = 0,
                    .least = 1,
                    .missing = "Step size expected after ND_STEP",
                    .invalid = "ND_STEP: Step size must be > 0"},
     .record = 19,
     .help = HELP_D},
    {.name = "lfile",
     OUTPUT_OF(output.lfile),
     .kind = Kind::destination,
     .letter = 'L',
     .keyword = "PL_FILE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of pattern list file, \"+\", or \"-\" expected after -L"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after PL_FILE"},
     .help = HELP_LIST,
     .merge = true},
    {.name = "rfile",
     OUTPUT_OF(output.rfile),
     .kind = Kind::destination,
     .letter = 'R',
     .keyword = "RES_FILE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of result file, \"+\", or \"-\" expected after -R"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after RES_FILE"},
     .help = HELP_RESULTS,
     .merge = true},
    {.name = "nfile",
     OUTPUT_OF(output.nfile),
     .kind = Kind::destination,
     .letter = 'N',
     .keyword = "ND_FILE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of score distribution file, \"+\", or \"-\" expected after -N"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after ND_FILE"},
     .help = HELP_NULLS,
     .merge = true},
    {.name = "path",
     .kind = Kind::directories,
     .letter = 'D',
     .keyword = "PARAM_DIR",
     .on_switch = {.position = 0,
                   .missing = "List of directories expected after -D",
                   .too_large = "-D: Too many directories in path"},
     .on_keyword = {.position = 0,
                    .missing = "List of directories expected after PARAM_DIR",
                    .too_large = "PARAM_DIR: Too many directories in path"},
     .help = HELP_DIRS},
    {.name = "mfile",
     OUTPUT_OF(output.mfile),
     .kind = Kind::destination,
     .letter = 'M',
     .keyword = "MESSAGES",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of message file, \"+\", or \"-\" expected after -M"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_ERROR_KEYWORD,
                    .missing = "Filename, \"stderr\", or \"none\" expected after MESSAGES"},
     .help = HELP_MESSAGES,
     .merge = true},
    {.name = "mem_abort_level",
     NUMBER_OF(output.mem_abort_level),
     .kind = Kind::quota,
     .letter = 'q',
     .keyword = "MEMORY",
     .on_switch = {.position = 0,
                   .missing = "Memory quota expected after -q",
                   .invalid = "-q: Memory quota must be a whole number",
                   .too_large = "-q: Memory quota must lie between -9223372036854775808 and 9223372036854775807"},
     .on_keyword = {.position = 0,
                    .missing = "Memory quota (in bytes) expected after MEMORY",
                    .too_large = "MEMORY: Memory quota must lie between -9223372036854775808 and 9223372036854775807"},
     .help = HELP_Q,
     .merge = true},
    {.name = "threads",
     NUMBER_OF(permutation.threads),
     .kind = Kind::integer,
     .letter = 'T',
     .keyword = "THREADS",
     .on_switch = {.position = 0,
                   .missing = "Number of threads expected after -T",
                   .invalid = "-T: Number of threads must be >= 0"},
     .on_keyword = {.position = 0,
                    .missing = "Number of threads expected after THREADS",
                    .invalid = "THREADS: number must be >= 0"},
     .help = HELP_THREADS},
    {.name = "usage", .kind = Kind::usage, .letter = 'h', .on_switch = {.position = 0}, .help = HELP_H, .merge = true},

    // Long options.
    {.name = "bfile",
     .kind = Kind::data_set,
     .long_name = "bfile",
     .on_switch = {.position = 0, .words = BINARY_FILESET, .missing = "Fileset prefix expected after --bfile"},
     .section = HelpSection::long_options,
     .help = HELP_BFILE},
    {.name = "file",
     .kind = Kind::data_set,
     .long_name = "file",
     .on_switch = {.position = 0, .words = TEXT_FILESET, .missing = "Fileset prefix expected after --file"},
     .section = HelpSection::long_options,
     .help = HELP_FILE},
    {.name = "vcf",
     .kind = Kind::data_set,
     .long_name = "vcf",
     .on_switch = {.position = 0,
                   .words = VCF_FILE,
                   .missing = "VCF or BCF file name expected after --vcf",
                   .invalid = "--vcf: this build of fenrog cannot read VCF or BCF files; to get one that can, install "
                              "htslib (Debian: apt-get install libhts-dev pkg-config) and build fenrog again"},
     .section = HelpSection::long_options,
     .help = HELP_VCF},
    // The data set, named by the data file argument or by a fileset option.
    {.name = "df_name", .type = ValueType::text, TEXT_OF(input.df_name), .record = 32},
    {.name = "data_source", .type = ValueType::data_source, NUMBER_OF(input.data_source), .record = 33},
    {.name = "data_prefix", .type = ValueType::text, TEXT_OF(input.data_prefix), .record = 34},
    {.name = "pheno_name",
     .type = ValueType::text,
     TEXT_OF(input.pheno_name),
     .kind = Kind::text,
     .long_name = "pheno",
     .on_switch = {.position = 0, .missing = "Phenotype file name expected after --pheno"},
     .record = 35,
     .section = HelpSection::long_options,
     .help = HELP_PHENO},
    {.name = "within_name",
     .type = ValueType::text,
     TEXT_OF(input.within_name),
     .kind = Kind::text,
     .long_name = "within",
     .on_switch = {.position = 0, .missing = "Cluster file name expected after --within"},
     .record = 36,
     .header = {13, "# Permuted within the clusters of:  ", HeaderFormat::text12, Shown::within},
     .section = HelpSection::long_options,
     .help = HELP_WITHIN},
    // The status coding of filesets and --pheno files: set by --1, and by
    // the status labels (-u, STATUS_LABELS), whichever comes last.
    {.name = "status_coding", .type = ValueType::integer, NUMBER_OF(input.status_coding), .record = 37},
    {.name = "status_coding",
     .set = [](Settings &s, const SettingValue &) { s.input.status_coding = StatusCoding::zero_one; },
     .kind = Kind::flag,
     .long_name = "1",
     .section = HelpSection::long_options,
     .help = HELP_ONE},
    // What the run keeps of the input.
    {.name = "keep_name",
     .type = ValueType::text,
     TEXT_OF(input.keep_name),
     .kind = Kind::text,
     .long_name = "keep",
     .on_switch = {.position = 0, .missing = "Sample list file name expected after --keep"},
     .record = 38,
     .section = HelpSection::long_options,
     .help = HELP_KEEP},
    {.name = "remove_name",
     .type = ValueType::text,
     TEXT_OF(input.remove_name),
     .kind = Kind::text,
     .long_name = "remove",
     .on_switch = {.position = 0, .missing = "Sample list file name expected after --remove"},
     .record = 39,
     .section = HelpSection::long_options,
     .help = HELP_REMOVE},
    {.name = "extract_name",
     .type = ValueType::text,
     TEXT_OF(input.extract_name),
     .kind = Kind::text,
     .long_name = "extract",
     .on_switch = {.position = 0, .missing = "Marker list file name expected after --extract"},
     .record = 40,
     .section = HelpSection::long_options,
     .help = HELP_EXTRACT},
    {.name = "exclude_name",
     .type = ValueType::text,
     TEXT_OF(input.exclude_name),
     .kind = Kind::text,
     .long_name = "exclude",
     .on_switch = {.position = 0, .missing = "Marker list file name expected after --exclude"},
     .record = 41,
     .section = HelpSection::long_options,
     .help = HELP_EXCLUDE},
    {.name = "chromosomes",
     .type = ValueType::text,
     TEXT_OF(input.chromosomes),
     .kind = Kind::chromosomes,
     .long_name = "chr",
     .on_switch = {.position = 0,
                   .missing = "Chromosome list expected after --chr",
                   .invalid = "--chr: a list of chromosomes expected, names and ranges separated by commas (for "
                              "example --chr 1-4,22,X)"},
     .record = 42,
     .section = HelpSection::long_options,
     .help = HELP_CHR},
    {.name = "allow_sex_chr",
     .type = ValueType::integer,
     NUMBER_OF(input.allow_sex_chr),
     .kind = Kind::flag,
     .long_name = "allow-sex-chr",
     .record = 43,
     .section = HelpSection::long_options,
     .help = HELP_ALLOW_SEX_CHR},
    {.name = "rtfile",
     OUTPUT_OF(output.rtfile),
     .kind = Kind::destination,
     .long_name = "results-table",
     .keyword = "RES_TABLE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of results table file, \"+\", or \"-\" expected after --results-table"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after RES_TABLE"},
     .section = HelpSection::long_options,
     .help = HELP_RESULTS_TABLE,
     .merge = true},
    {.name = "ptfile",
     OUTPUT_OF(output.ptfile),
     .kind = Kind::destination,
     .long_name = "pattern-table",
     .keyword = "PL_TABLE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of pattern table file, \"+\", or \"-\" expected after --pattern-table"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after PL_TABLE"},
     .section = HelpSection::long_options,
     .help = HELP_PATTERN_TABLE,
     .merge = true},
    {.name = "gfile",
     OUTPUT_OF(output.gfile),
     .kind = Kind::destination,
     .long_name = "plot",
     .keyword = "PLOT_FILE",
     .on_switch = {.position = 0,
                   .words = STANDARD_OUTPUT_SWITCH,
                   .missing = "Name of plot file, \"+\", or \"-\" expected after --plot"},
     .on_keyword = {.position = 0,
                    .words = STANDARD_OUTPUT_KEYWORD,
                    .missing = "Filename, \"stdout\", or \"none\" expected after PLOT_FILE"},
     .section = HelpSection::long_options,
     .help = HELP_PLOT,
     .merge = true},
    {.name = "out_prefix",
     TEXT_OF(output.out_prefix),
     .kind = Kind::text,
     .long_name = "out",
     .on_switch = {.position = 0, .missing = "Output prefix expected after --out"},
     .section = HelpSection::long_options,
     .help = HELP_OUT,
     .merge = true},
    {.name = "out_with",
     NUMBER_OF(output.out_with),
     .kind = Kind::choice,
     .long_name = "out-with",
     .on_switch = {.position = 0,
                   .words = OUT_WITH_WORDS,
                   .missing = "\"list\", \"nulls\" or \"list,nulls\" expected after --out-with",
                   .invalid = "--out-with: \"list\", \"nulls\" or \"list,nulls\" expected"},
     .section = HelpSection::long_options,
     .help = HELP_OUT_WITH,
     .merge = true},
    {.name = "progress",
     NUMBER_OF(output.progress),
     .kind = Kind::choice,
     .long_name = "progress",
     .keyword = "PROGRESS",
     .on_switch = {.position = 0,
                   .words = PROGRESS_WORDS,
                   .missing = "\"auto\", \"all\" or \"none\" expected after --progress",
                   .invalid = "--progress: \"auto\", \"all\" or \"none\" expected"},
     .on_keyword = {.position = 0,
                    .words = PROGRESS_WORDS,
                    .missing = "\"auto\", \"all\" or \"none\" expected after PROGRESS",
                    .invalid = "PROGRESS: \"auto\", \"all\" or \"none\" expected"},
     .section = HelpSection::long_options,
     .help = HELP_PROGRESS,
     .merge = true},
    {.name = "help",
     .kind = Kind::help,
     .long_name = "help",
     .section = HelpSection::long_options,
     .help = HELP_HELP,
     .merge = true},
    {.name = "version",
     .kind = Kind::version,
     .long_name = "version",
     .section = HelpSection::long_options,
     .help = HELP_VERSION,
     .merge = true},

    // Split runs.
    {.name = "shard",
     .kind = Kind::shard,
     .long_name = "shard",
     .on_switch = {.position = 0,
                   .missing = "Shard K/N expected after --shard",
                   .invalid = "--shard: K/N expected, shard K of N with 1 <= K <= N (for example --shard 3/10)"},
     .section = HelpSection::split_runs,
     .help = HELP_SHARD},
    {.name = "markers",
     .kind = Kind::marker_range,
     .long_name = "markers",
     .on_switch = {.position = 0,
                   .missing = "Marker range FIRST-LAST expected after --markers",
                   .invalid = "--markers: FIRST-LAST expected, marker numbers with 1 <= FIRST <= LAST (for example "
                              "--markers 1001-2000)"},
     .section = HelpSection::split_runs,
     .help = HELP_MARKERS},
    {.name = "pfile",
     OUTPUT_OF(shard.pfile),
     .kind = Kind::part_file,
     .letter = 'O',
     .on_switch = {.position = 0,
                   .missing = "Name of part file expected after -O",
                   .invalid = "-O: a part is written to a file: give its name"},
     .section = HelpSection::split_runs,
     .help = HELP_PART},
    {.name = "pfile",
     OUTPUT_OF(shard.pfile),
     .kind = Kind::part_file,
     .long_name = "part",
     .on_switch = {.position = 0,
                   .missing = "Name of part file expected after --part",
                   .invalid = "--part: a part is written to a file: give its name"},
     .section = HelpSection::split_runs},
    {.name = "merge", .section = HelpSection::split_runs, .help = HELP_MERGE},
};

#undef NUMBER_OF
#undef REAL_OF
#undef TEXT_OF
#undef COLUMN_OF
#undef OUTPUT_OF

// The rows with a position in a part file or in the header block, in the
// order of those positions.
template <typename Position>
constexpr auto rows_by(Position position) {
  // The size of the array must be a constant, and a function parameter is not one, even in a
  // constexpr function. The count therefore runs in a lambda that is called at once and makes its
  // own Position{} instead of using `position`. This works only for a Position that has no state
  // and can be built without arguments.
  constexpr size_t n = [] {
    size_t count = 0;
    // Position 0 means that the row is not in this list, so only numbers above 0 count. Rows such
    // as "threads", which have neither a record nor a header position, fall out of both lists
    // here.
    for (const SettingRow &row : ROWS) count += Position{}(row) > 0 ? 1 : 0;
    return count;
  }();
  // Holds pointers into ROWS, not copies. They are valid as constants because ROWS has static
  // storage.
  std::array<const SettingRow *, n> rows{};
  size_t k = 0;
  // The test is the same as in the count above, so k ends exactly at n. If the two ever differed,
  // a slot would stay null or a write would pass the end, and since the lists are built at compile
  // time, either would stop the build.
  for (const SettingRow &row : ROWS)
    if (position(row) > 0) rows[k++] = &row;
  // Needed because ROWS stands in the order of --help, while the lists are wanted by number:
  // max_length comes early in the table but third in both lists. std::sort may swap rows of equal
  // position, which does no harm, as the assertions below refuse equal positions. Its use at
  // compile time needs C++20.
  std::sort(rows.begin(), rows.end(), [&](const SettingRow *a, const SettingRow *b) { return position(*a) < position(*b); });
  return rows;
}

// A type with a call operator and not a plain function, so that rows_by can make a second one from
// the type alone while it counts.
struct RecordPosition {
  constexpr int operator()(const SettingRow &row) const { return row.record; }
};
// Gives the place of a row's line in the header block. Having a place does not mean the line is
// printed: `shown` decides that for the run, so the lines for gaps and wildcards can both have
// numbers.
struct HeaderPosition {
  constexpr int operator()(const SettingRow &row) const { return row.header.position; }
};

// Built at compile time, with 45 entries that begin with min_chi2, npermu and max_length. A
// setting with several rows, such as max_gaps or status_coding, appears once, because only one of
// its rows has a record number.
constexpr auto RECORDED = rows_by(RecordPosition{});
// The 14 lines of the header block, from the chi-squared threshold to the genotype model. The list
// is independent of the record numbers: npermu is 2 there and 11 here.
constexpr auto IN_HEADER = rows_by(HeaderPosition{});

// Every position is used once, from 1 on.
template <typename Rows, typename Position>
constexpr bool numbered_from_one(const Rows &rows, Position position) {
  // Relies on the rows being sorted: the row at index k must have position k + 1. Positions 1, 2,
  // 4 fail at k = 2, where 4 is not 3, and a repeated 1, 2, 2 fails at the same place, so one
  // comparison finds both gaps and duplicates.
  for (size_t k = 0; k < rows.size(); ++k)
    if (position(*rows[k]) != static_cast<int>(k) + 1) return false;
  return true;
}
// Taking a recorded row out of the table leaves a gap, and the build stops here until the later
// rows are renumbered. The same happens when two rows are given the same number.
static_assert(numbered_from_one(RECORDED, RecordPosition{}), "part file positions must be 1, 2, 3, ...");
static_assert(numbered_from_one(IN_HEADER, HeaderPosition{}), "header positions must be 1, 2, 3, ...");

}  // namespace

// The rows in the order of the table, including those that no option sets and those that only show
// help. The span refers to a static array, so a pointer to a row, as OptionRows keeps it, stays
// valid for the whole run.
std::span<const SettingRow> setting_rows() { return ROWS; }
// Includes the rows marked record_unless_default; whether such a value is left out depends on the
// settings of the run, so the caller has to check the mark.
std::span<const SettingRow *const> recorded_rows() { return RECORDED; }
std::span<const SettingRow *const> header_rows() { return IN_HEADER; }

// The reverse of code_of, always through the parameter-file words, even for a value that came from
// the command line: after "-m p" the code is 0 and the word is "pessimistic", not "p". The first
// entry with the code wins, so a keyword list should hold each code once.
const char *keyword_word(const SettingRow &row, int64_t code) {
  for (const Word &w : row.on_keyword.words)
    if (w.code == code) return w.text;
  // Reached for a code that is not in the list, and for every code of a row without keyword words,
  // such as out_with, whose words belong to its switch rule. The caller has to be ready for the
  // null.
  return nullptr;
}
