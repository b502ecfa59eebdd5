// Small data files with their settings and the reader's expected
// diagnostics: read in-process and through the command line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace data_cases {

// The position settings of a case; "not given" is -1 or nullptr, as in the
// settings themselves.
struct Positions {
  // Formats differ in how a genotype is laid out: fenrog has one field such as 1/2, linkage two
  // neighbouring fields, and fenro one allele in each of two successive rows.
  int32_t format = 1;  // 0 linkage, 1 fenrog, 2 fenro
  int32_t title = 1;
  // Field numbers count from 0, so the default is the second field. The command line counts from
  // 1, and to_args adds the difference.
  int32_t status = 1;
  // A label takes precedence over its number in to_args, so a case that sets one can leave the
  // number at its default.
  const char *status_label = nullptr;
  // When neither number nor label is given, the markers are expected to start right after the
  // status field: status 1 gives first 2.
  int32_t first = -1;
  const char *first_label = nullptr;
  // When not given, the range is expected to run to the last field, as in the cases on kTitle that
  // report last 4.
  int32_t last = -1;
  const char *last_label = nullptr;
  // Compared as whole words and with case: "A" does not match the default "a".
  const char *affected = "a";
  const char *control = "c";
  // to_args writes no switch for this setting.
  int32_t threads = 0;  // the reader's threads (0: every core)
};

// The entries of kCases fill these members by position, so a change of order or a new member in
// the middle means changing the entries too.
struct ReaderCase {
  const char *name;
  Positions positions;
  std::string content;
  // A failure found while settling the positions stands alone here. One found later, in the
  // genotype rows, follows the "nfields" line that has already been written.
  std::string err;  // whole standard error
  int status;
  // Empty for a failed read. Otherwise it has the counts, the status, first and last field numbers
  // with their labels ("-" without a title), each marker name with its length, as in long_name(9),
  // and a row per individual that starts with 1 for a case or 0 for a control.
  std::string out;  // the dump after a successful read
};

inline std::string context(int n) { return "Input file data.txt, line " + std::to_string(n) + ":\n"; }
inline std::string failure(int n, const std::string &message) { return context(n) + message + "\n"; }

inline const std::string kTitle = "id status m1 m2 m3\n";

// The title names each marker once while a row holds two allele fields for it. Under kTitle a row
// therefore needs 2 + 3 * 2 = 8 fields, and a row of 7 is too short.
inline Positions linkage() {
  Positions p;
  p.format = 0;
  return p;
}
// Two successive rows make one individual. Alleles 2 and 1 for a marker come out as 1/2, and the
// status is taken from the first row, so the second may hold any word there.
inline Positions fenro() {
  Positions p;
  p.format = 2;
  return p;
}
// With no title the field count comes from the first data row. For linkage, "i1 a 2 1 0 0" has two
// leading fields and four alleles, hence two markers and nfields 4.
inline Positions untitled(int32_t format) {
  Positions p;
  p.format = format;
  p.title = 0;
  return p;
}

// Empty braces for the positions keep every default; a lambda changes a few of them in place. The
// first entry also fixes the reader's leniency: 2/1 is dumped as 1/2, extra leading slashes in
// ///3/4 are skipped, and text after # or ! is ignored.
inline const ReaderCase kCases[] = {
    // --- successful reads -------------------------------------------------
    {"fenrog_defaults", {}, kTitle + "i1 a 2/1 0/0 A/Bc\n# comment only\n\ni2 c 1/1 ///3/4 7/7 ! trailing\n",
     "nfields 5, nmarkers 3, first 2, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 1 2 4 labels status m1 m3\nnames m1(2) m2(2) m3(2) max 2\n"
     "1 1/2 0/0 A/Bc\n0 1/1 3/4 7/7\n"},
    {"longest_line_crlf_and_tabs", {},
     "id\tstatus m1\r\n" + std::string(8184, 'i') + " a 1/1\n\t i2  c \t 2/2\r\n",
     "nfields 3, nmarkers 1, first 2, last 2\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 1\nfields 1 2 2 labels status m1 m1\nnames m1(2) max 2\n1 1/1\n0 2/2\n"},
    {"title_after_comments_and_labels_chosen_by_name",
     [] {
       Positions p;
       p.status_label = "st";
       // The label picks field 3, so the first x1 is left out of the range. That x1 occurs twice
       // on the title does no harm, as no setting names it.
       p.first_label = "x2";
       p.last_label = "x3";
       return p;
     }(),
     "# header comment\n\nid st x1 x2 x3 x1 rest\ni1 c 1/1 1/2 2/2 9/9 z\ni2 a 3/3 1/1 2/2 8/8 z\n",
     "nfields 7, nmarkers 2, first 3, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 3 4 labels st x2 x3\nnames x2(2) x3(2) max 2\n0 1/2 2/2\n1 1/1 2/2\n"},
    {"status_label_sets_first_marker_and_markers_by_number",
     [] {
       Positions p;
       p.status_label = "status";
       // Only the end is given by number: the status label resolves to field 1, the markers start
       // at 2, and m3 in field 4 is left out.
       p.last = 3;
       return p;
     }(),
     kTitle + "i1 a 1/2 3/4 5/6\ni2 c 1/1 3/3 5/5\n", "nfields 5, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels status m1 m2\nnames m1(2) m2(2) max 2\n1 1/2 3/4\n"
     "0 1/1 3/3\n"},
    {"status_after_markers",
     [] {
       Positions p;
       p.status = 3;
       // Has to be given here, since the default would start after the status, which is the last
       // field.
       p.first = 0;
       p.last = 2;
       return p;
     }(),
     "long_name b c st\n1/2 3/3 4/4 c\n2/2 3/3 4/4 a\n", "nfields 4, nmarkers 3, first 0, last 2\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 3 0 2 labels st long_name c\nnames long_name(9) b(1) c(1) max 9\n"
     "0 1/2 3/3 4/4\n1 2/2 3/3 4/4\n"},
    {"linkage_with_title_and_field_after_markers",
     [] {
       Positions p = linkage();
       // Ends the range before tail. In the rows m1 and m2 fill four columns, yet nfields stays 5
       // because it counts title fields.
       p.last_label = "m2";
       return p;
     }(),
     "id status m1 m2 tail\ni1 a 2 1 0 0 x\ni2 c B A 3 3 y\n", "nfields 5, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels status m1 m2\nnames m1(2) m2(2) max 2\n"
     "1 1/2 0/0\n0 A/B 3/3\n"},
    {"linkage_without_title", untitled(0), "i1 a 2 1 0 0\ni2 c 4 4 5 6\n",
     "LINKAGE\nnfields 4, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels - - -\n1 1/2 0/0\n0 4/4 5/6\n"},
    {"fenro_with_title", fenro(), kTitle + "i1 a 2 0 A\ni1 anything 1 0 B\ni2 c 3 4 A\ni2 c 3 5 A\n",
     "nfields 5, nmarkers 3, first 2, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 1 2 4 labels status m1 m3\nnames m1(2) m2(2) m3(2) max 2\n"
     "1 1/2 0/0 A/B\n0 3/3 4/5 A/A\n"},
    {"fenro_without_title", untitled(2), "i1 a 1 2\ni1 - 2 2\ni2 c 1 1\ni2 - 1 1\n",
     "nfields 4, nmarkers 2, first 2, last 3\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 2\nfields 1 2 3 labels - - -\n1 1/2 2/2\n0 1/1 1/1\n"},
    {"fenrog_without_title_with_range",
     [] {
       Positions p = untitled(1);
       p.status = 0;
       // The same first and last make a range of one marker; the x and y fields around it are not
       // read as genotypes.
       p.first = 2;
       p.last = 2;
       p.affected = "case";
       p.control = "ctrl";
       return p;
     }(),
     "case x 1/2 y\nctrl x 3/3 y\n", "nfields 4, nmarkers 1, first 2, last 2\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 1\nfields 0 2 2 labels - - -\n1 1/2\n0 3/3\n"},

    // --- the failure table ----------------------------------------------
    {"empty_data_file", {}, "# nothing\n\n", failure(2, "Empty data file"), 255, ""},
    {"line_beyond_the_old_buffer", {}, kTitle + "i1 a 1/1 2/2" + std::string(9000, ' ') + "1/2\ni2 c 1/1 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n", 0,
     "ngenos 2 naff 1 nctr 1 nmarkers 3\nfields 1 2 4 labels status m1 m3\nnames m1(2) m2(2) m3(2) max 2\n"
     "1 1/1 2/2 1/2\n0 1/1 1/1 1/1\n"},
    {"no_controls", {}, kTitle + "i1 a 1/1 2/2 1/2\n\ni2 a 1/1 1/1 1/1\n", "nfields 5, nmarkers 3, first 2, last 4\n" +
     failure(4, "No controls in data.txt: 2 cases and 0 controls kept; a case/control analysis needs both (status "
                "labels (-u): \"a\" case, \"c\" control)"), 255, ""},
    {"no_cases_under_labels_of_one_fenro_individual",
     [] {
       Positions p = fenro();
       // The first row of the pair says U and the second A. The first decides, so the individual
       // counts as one control and no case.
       p.affected = "A";
       p.control = "U";
       return p;
     }(),
     kTitle + "i1 U 1 2 1\ni1 A 1 1 1\n", "nfields 5, nmarkers 3, first 2, last 4\n" +
     failure(3, "No cases in data.txt: 0 cases and 1 control kept; a case/control analysis needs both (status "
                "labels (-u): \"A\" case, \"U\" control)"), 255, ""},
    {"status_label_not_on_title",
     [] {
       Positions p;
       // Differs from the title's "status" only in case, which is enough for no match.
       p.status_label = "Status";
       return p;
     }(),
     kTitle, failure(1, "Couldn't find status field on title line"), 255, ""},
    {"status_number_beyond_title",
     [] {
       Positions p;
       p.status = 9;
       // Giving the first marker leaves the status number as the only position that cannot be
       // found.
       p.first = 2;
       return p;
     }(),
     kTitle, failure(1, "Couldn't find status field on title line"), 255, ""},
    {"first_marker_label_not_on_title",
     [] {
       Positions p;
       p.first_label = "m9";
       return p;
     }(),
     kTitle, failure(1, "Couldn't find first marker on status line"), 255, ""},
    {"status_is_last_title_field",
     [] {
       Positions p;
       // Field 4 is the last on the title, so the marker that should follow it would be field 5,
       // which does not exist.
       p.status = 4;
       return p;
     }(),
     kTitle, failure(1, "Couldn't find first marker on status line"), 255, ""},
    {"last_marker_beyond_title",
     [] {
       Positions p;
       p.last = 5;
       return p;
     }(),
     kTitle + "i1 a 1/1 1/1 1/1\n", failure(1, "Couldn't find last marker on title line"), 255, ""},
    {"last_before_first",
     [] {
       Positions p;
       // m3 is field 4 and m1 field 2, so both labels are found and only their order is wrong.
       p.first_label = "m3";
       p.last_label = "m1";
       return p;
     }(),
     kTitle, failure(1, "Last marker before first marker"), 255, ""},
    {"status_overlaps_markers_on_title",
     [] {
       Positions p;
       // The last marker defaults to 4, so status field 3 falls inside the range 2 to 4.
       p.status = 3;
       p.first = 2;
       return p;
     }(),
     kTitle, failure(1, "Status field overlaps with markers"), 255, ""},
    {"status_overlaps_markers_without_title",
     [] {
       Positions p = untitled(1);
       p.status = 3;
       p.first = 2;
       return p;
     }(),
     "i1 x 1/1 a\n", failure(0, "Status field overlaps with markers"), 255, ""},
    {"odd_number_of_allele_fields", untitled(0), "\ni1 a 1 1 2\n", "LINKAGE\n" + failure(2, "Odd number of allele fields"),
     255, ""},
    {"first_marker_beyond_row",
     [] {
       Positions p = untitled(1);
       // The row has fields 0 to 3, so 4 is the first number past its end.
       p.first = 4;
       return p;
     }(),
     "i1 a 1/1 1/1\n", failure(1, "First marker index greater than number of fields"), 255, ""},
    {"last_marker_beyond_row",
     [] {
       Positions p = untitled(1);
       p.last = 4;
       return p;
     }(),
     "i1 a 1/1 1/1\n", failure(1, "Last marker index greater than number of fields"), 255, ""},
    {"last_before_first_without_title",
     [] {
       Positions p = untitled(1);
       // Keeps the status outside the reversed range, so that the order of the markers is what
       // fails.
       p.status = 0;
       p.first = 3;
       p.last = 2;
       return p;
     }(),
     "a x 1/1 1/1\n", failure(1, "Last marker before first marker"), 255, ""},
    {"status_number_beyond_row",
     [] {
       Positions p = untitled(1);
       p.status = 5;
       // Both markers lie within the three fields of the row, which leaves status 5 as the only
       // bad number.
       p.first = 0;
       p.last = 1;
       return p;
     }(),
     "1/1 1/1 x\n", failure(1, "Status field index greater than number of fields"), 255, ""},
    {"odd_number_of_rows", fenro(), kTitle + "i1 a 1 1 1\n\n# end\n", failure(4, "Odd number of rows"), 255, ""},
    {"no_data_found", {}, kTitle + "\n# no rows\n", failure(3, "No data found"), 255, ""},
    {"no_data_without_title", untitled(1), "\n", failure(1, "No data found"), 255, ""},
    {"too_few_fields", {}, kTitle + "i1 a 1/1 1/1\n", "nfields 5, nmarkers 3, first 2, last 4\n" +
                                                        failure(2, "Too few fields at line"), 255, ""},
    {"linkage_second_allele_field_missing", linkage(), kTitle + "i1 a 1 1 2 2 3\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Too few fields at line"), 255, ""},
    // A marker label names one field only.
    {"first_marker_label_given_twice",
     [] {
       Positions p;
       // m2 is both field 3 and field 5, so the label cannot decide between them.
       p.first_label = "m2";
       return p;
     }(),
     "id status m1 m2 m3 m2\ni1 a 1/1 1/1 1/1 1/1\n",
     failure(1, "First marker label m2 names more than one field: give its field number"), 255, ""},
    {"last_marker_label_given_twice",
     [] {
       Positions p;
       p.last_label = "m1";
       return p;
     }(),
     "id status m1 m2 m1\ni1 a 1/1 1/1 1/1\n",
     failure(1, "Last marker label m1 names more than one field: give its field number"), 255, ""},
    {"status_value_that_is_neither_label",
     [] {
       Positions p;
       p.affected = "a";
       p.control = "a";
       return p;
     }(),
     kTitle + "i1 a 1/1 1/1 1/1\ni2 c 1/1 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "status expected (a or a), found c"), 255, ""},
    {"status_expected_is_case_sensitive", {}, kTitle + "i1 a 1/1 1/1 1/1\n\ni2 A 1/1 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(4, "status expected (a or c), found A"), 255, ""},
    {"invalid_allele_extra_slash", {}, kTitle + "i1 a 1//2 1/1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_only_slashes", {}, kTitle + "i1 a 1/1 // 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_linkage_second", linkage(), kTitle + "i1 a 1 1 2 ? 3 3\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Invalid allele"), 255, ""},
    {"invalid_allele_fenro", fenro(), kTitle + "i1 a 1 1 1\ni1 a 1 32768 1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Invalid allele"), 255, ""},
    {"second_allele_missing_no_slash", {}, kTitle + "i1 a 1/1 1 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"second_allele_missing_trailing_slash", {}, kTitle + "i1 a 1/1 1/ 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"second_allele_missing_leading_slash", {}, kTitle + "i1 a 1/1 1/1 /1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Second allele missing"), 255, ""},
    {"partial_genotype_fenrog", {}, kTitle + "i1 a 1/1 3/0 1/1\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(2, "Partial genotypes are not allowed"), 255, ""},
    {"partial_genotype_linkage", untitled(0), "i1 a 0 3\n",
     "LINKAGE\nnfields 3, nmarkers 1, first 2, last 2\n" + failure(1, "Partial genotypes are not allowed"), 255, ""},
    {"partial_genotype_fenro", fenro(), kTitle + "i1 a 1 2 0\ni1 a 1 2 A\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Partial genotypes are not allowed"), 255, ""},
    {"too_many_fields", {}, kTitle + "i1 a 1/1 1/1 1/1\ni2 c 1/1 1/1 1/1 extra # x\n",
     "nfields 5, nmarkers 3, first 2, last 4\n" + failure(3, "Too many fields on line"), 255, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. A failing case is then shown by its name.
inline void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

// The command-line switches that select the same settings.
inline std::vector<std::string> to_args(const Positions &p) {
  std::vector<std::string> args;
  // A label is written with a leading colon, which tells it from a number: "st" becomes ":st". A
  // number is written plus one, so field 0 becomes "1", and one equal to the default adds nothing.
  auto number_or_label = [&args](const char *sw, int32_t number, const char *label, int32_t dflt) {
    if (label != nullptr)
      args.insert(args.end(), {sw, std::string(":") + label});
    else if (number != dflt)
      args.insert(args.end(), {sw, std::to_string(number + 1)});
  };
  // Format 1 is the default and needs no switch.
  if (p.format == 0) args.insert(args.end(), {"-y", "l"});
  if (p.format == 2) args.insert(args.end(), {"-y", "f"});
  if (p.title == 0) args.insert(args.end(), {"-t", "-"});
  // The last argument must match the initialiser in Positions; if they differ, a setting equal to
  // the stale default is silently left out.
  number_or_label("-k", p.status, p.status_label, 1);
  number_or_label("-i", p.first, p.first_label, -1);
  number_or_label("-j", p.last, p.last_label, -1);
  // One switch carries both labels, so changing either writes both. The std::string compares the
  // text rather than the pointers, and neither label may be null.
  if (std::string(p.affected) != "a" || std::string(p.control) != "c")
    args.insert(args.end(), {"-u", p.affected, p.control});
  // For fenrog_without_title_with_range the result is -t - -k 1 -i 3 -j 3 -u case ctrl. The data
  // file name is not included.
  return args;
}

}  // namespace data_cases
