// The field positions of a data set's rows (the status field, the first
// and the last marker), resolved by every reader alike: against the title
// line of a data file, against the row length of one without a title
// line, or against the marker names of a fileset or VCF, which is read as
// if each individual were a row "id status marker..." under a title line
// of those names (so -k, -i and -j, their labels and the report header
// work as for such a data file).
#pragma once

#include "config/settings.h"
#include "input/dataset.h"

class FieldResolver {
 public:
  // Starts from the position settings.
  FieldResolver(const Settings &settings, FieldPositions &fields);

  // A data file with a title line: title field i (its text `field`), then,
  // after the last field (`last_field`, number count - 1), the default last
  // marker and the checks of the positions.
  void title_field(const char *field, int32_t i);
  void finish_title(int32_t count, const char *last_field);
  // Without a title line, before the first row: the first marker's default
  // and the check that the status lies outside the markers; then the
  // positions from the field count of the first row (`physical_fields`
  // counts every allele field of the linkage layout).
  void before_rows();
  void without_title(int32_t physical_fields);
  // A fileset: the two leading labels, each marker name (k from 0), then
  // the marker count and the last marker's name; the status must then be
  // field 2 and the markers fields from 3 on.
  void begin_fileset();
  void fileset_marker(const char *name, int32_t k);
  void finish_fileset(int32_t count, const char *last_name);

  // The markers between the first and the last marker field.
  int32_t markers() const { return fields_.last_marker - fields_.first_marker + 1; }
  bool linkage_data_file() const;

 private:
  void default_first_marker(int32_t status_position);
  void check_title_positions() const;

  const Settings &settings_;
  FieldPositions &fields_;
  // The markers chosen by a label, which must name one field only.
  const bool first_by_label_;
  const bool last_by_label_;
};

// The standard error line with the resolved positions.
void report_fields(const FieldPositions &fields, int32_t nmarkers);
