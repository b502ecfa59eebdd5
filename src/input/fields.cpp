/*
 * Resolves where the status, the first and the last marker stand in a row, writing into the
 * caller's FieldPositions through a reference. With a title line, title_field takes the fields in
 * order, then finish_title sets the last default and checks the result; without one, before_rows
 * has to come ahead of without_title. The fileset methods feed one of these two paths, as the
 * title_line setting says. Positions count from 0, and -1 is one not yet known.
 */
#include "input/fields.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/names.h"

namespace {

bool equals_label(const char *field, const char *label) { return label != nullptr && strcmp(field, label) == 0; }

}  // namespace

// The two flags come from the settings because title_field overwrites a position of -1 once its
// label matches; fields_ then no longer shows how the marker was chosen.
FieldResolver::FieldResolver(const Settings &settings, FieldPositions &fields)
    : settings_(settings),
      fields_(fields),
      first_by_label_(settings.input.first_marker == -1 && settings.input.first_marker_label != nullptr),
      last_by_label_(settings.input.last_marker == -1 && settings.input.last_marker_label != nullptr) {
  const InputSettings &in = settings.input;
  fields_ = {in.status_field, in.status_label,       in.first_marker, in.first_marker_label,
             in.last_marker,  in.last_marker_label, 0};
}

bool FieldResolver::linkage_data_file() const {
  const InputSettings &in = settings_.input;
  return in.input_format == InputFormat::linkage && in.data_source == DataSource::text_file;
}

// The first marker follows the status field unless it is chosen otherwise.
void FieldResolver::default_first_marker(int32_t status_position) {
  // A first marker asked for by label stays at -1 for title_field to match; otherwise status field
  // 1 gives first marker 2.
  if (fields_.first_marker == -1 && fields_.first_marker_label == nullptr) fields_.first_marker = status_position + 1;
}

void FieldResolver::check_title_positions() const {
  const FieldPositions &f = fields_;
  // The test for a negative position catches a label that matched no title field, as its position
  // is still -1.
  if (f.status_field < 0 || f.status_field >= f.nfields) error_msg("Couldn't find status field on title line");
  if (f.first_marker < 0 || f.first_marker >= f.nfields) error_msg("Couldn't find first marker on status line");
  if (f.last_marker < 0 || f.last_marker >= f.nfields) error_msg("Couldn't find last marker on title line");
  if (markers() <= 0) error_msg("Last marker before first marker");
  if (f.first_marker <= f.status_field && f.status_field <= f.last_marker) error_msg("Status field overlaps with markers");
}

void FieldResolver::title_field(const char *field, int32_t i) {
  FieldPositions &f = fields_;
  if (f.status_field == -1 && equals_label(field, f.status_label)) {
    f.status_field = i;
    default_first_marker(i);
  } else if (f.status_field == i) {
    f.status_label = add_name(field);
    default_first_marker(i);
  }

  // The status block has to run first: it may set first_marker to i + 1, and the call for that
  // next field then records its label here. The last branch catches a second field with the label
  // already matched.
  if (f.first_marker == -1 && equals_label(field, f.first_marker_label))
    f.first_marker = i;
  else if (f.first_marker == i)
    f.first_marker_label = add_name(field);
  else if (first_by_label_ && equals_label(field, f.first_marker_label))
    error_msg2("First marker label %s names more than one field: give its field number", field);

  if (f.last_marker == -1 && equals_label(field, f.last_marker_label))
    f.last_marker = i;
  else if (f.last_marker == i)
    f.last_marker_label = add_name(field);
  else if (last_by_label_ && equals_label(field, f.last_marker_label))
    error_msg2("Last marker label %s names more than one field: give its field number", field);
}

void FieldResolver::finish_title(int32_t count, const char *last_field) {
  if (fields_.last_marker == -1 && fields_.last_marker_label == nullptr) {
    fields_.last_marker = count - 1;
    fields_.last_marker_label = add_name(last_field);
  }
  fields_.nfields = count;
  check_title_positions();
}

void FieldResolver::before_rows() {
  FieldPositions &f = fields_;
  // With no last marker set the markers run to the end of the row, so a status behind the first
  // marker lies among them; first 2, last 4 and status 5 pass.
  if (f.first_marker == -1)
    f.first_marker = f.status_field + 1;
  else if (f.first_marker <= f.status_field && (f.last_marker == -1 || f.status_field <= f.last_marker))
    error_msg("Status field overlaps with markers");
}

void FieldResolver::without_title(int32_t physical_fields) {
  FieldPositions &f = fields_;
  f.nfields = physical_fields;
  if (linkage_data_file()) {
    fputs("LINKAGE\n", stderr);
    if (f.last_marker == -1) {
      if ((f.nfields - f.first_marker) % 2 != 0) error_msg("Odd number of allele fields");
      // Two allele fields make one marker: 12 physical fields with first marker 2 hold 5 markers,
      // so the last is 2 + (12 - 2 - 2) / 2 = 6.
      f.last_marker = f.first_marker + (f.nfields - f.first_marker - 2) / 2;
    }
  } else if (f.last_marker == -1) {
    f.last_marker = f.nfields - 1;
  }
  // Counts each marker as one field, 12 - 5 = 7 in that example, before the checks below;
  // markers() needs the last marker settled first.
  if (linkage_data_file()) f.nfields -= markers();
  if (f.first_marker >= f.nfields) error_msg("First marker index greater than number of fields");
  if (f.last_marker >= f.nfields) error_msg("Last marker index greater than number of fields");
  if (markers() <= 0) error_msg("Last marker before first marker");
  if (f.status_field >= f.nfields) error_msg("Status field index greater than number of fields");
}

void FieldResolver::begin_fileset() {
  if (!settings_.input.title_line) return;
  title_field("id", 0);
  title_field("status", 1);
}

void FieldResolver::fileset_marker(const char *name, int32_t k) {
  if (settings_.input.title_line) title_field(name, k + 2);
}

void FieldResolver::finish_fileset(int32_t count, const char *last_name) {
  if (settings_.input.title_line) {
    finish_title(count + 2, last_name);
  } else {
    before_rows();
    without_title(count + 2);
  }
  // The messages count fields from 1, so position 1 is field 2 there.
  if (fields_.status_field != 1) error_msg("The status of a fileset is field 2 (\"status\")");
  if (fields_.first_marker < 2) error_msg("The markers of a fileset are the fields from 3 on");
}

void report_fields(const FieldPositions &fields, int32_t nmarkers) {
  fprintf(stderr, "nfields %ld, nmarkers %ld, first %ld, last %ld\n", static_cast<long>(fields.nfields),
          static_cast<long>(nmarkers), static_cast<long>(fields.first_marker), static_cast<long>(fields.last_marker));
}
