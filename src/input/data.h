// The data set's readers: the text layouts (linkage, fenrog, fenro) of a
// data file, PLINK binary and text filesets, and VCF/BCF.
#pragma once

#include "fenrog.h"

// The field positions, shared by every reader. A fileset is read as if
// each individual were a row "id status marker...": its markers are the
// fields from 3 on, named by the fileset, so -k, -i and -j, their labels
// and the report header work as for a data file with such a title line.

// Applies title field i (its label `field`) to the position settings.
void resolve_title_field(const char *field, int32_t i);
// After the title's last field (`last_field`, number nfields - 1): the
// default last marker and the checks of the positions.
void finish_title(int32_t nfields, const char *last_field);
// Without a title line, before the first row: the first marker's default
// and the check that the status lies outside the markers.
void check_overlap_without_title();
// Without a title line: the positions from the field count of the first
// row (`physical_fields` counts every allele field of the linkage layout).
void resolve_without_title(int32_t physical_fields);
// The positions of a fileset over its row "id status marker...": begin
// with the two leading labels, apply each marker name with
// resolve_fileset_marker (k from 0), and end with the marker count and the
// last marker's name; the status must then be field 2 and the markers
// fields from 3 on.
void begin_fileset_positions();
void resolve_fileset_marker(const char *name, int32_t k);
void finish_fileset_positions(int32_t count, const char *last_name);
// The standard error line with the resolved positions.
void report_fields();
// The field count of the data row or fileset row, as resolved.
int32_t resolved_fields();

// Reads the parameter lines of a data file (those whose first field
// begins with "!") into the settings; a PLINK binary file or a VCF named
// as the data file is refused with the option that reads it.
void read_datafile_parameters(Settings &settings, const char *filename);

// The fileset readers.
void read_plink_binary();
void read_plink_text();
void read_vcf();
