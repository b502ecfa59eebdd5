// The files of the output channels: checked against the run's inputs and
// against each other before any is opened; a named report that is (or will
// be) a regular file is written to a temporary file in the same folder
// (unnamed where the file system allows, so that even a killed process
// leaves none) and put in place when it is complete, so that a run that
// stops early, or is killed, leaves the previous file as it was; every
// write is checked.
#pragma once

#include "base/files.h"
#include "fenrog.h"

enum class Channel { pattern_list, results, null_distributions, messages, results_table, pattern_table, plot, part };

// Refuses an output that is a file the run reads, and two outputs on one
// file (standard streams included, by device and inode).
void check_outputs();
// Refuses an output on the file `input` (a file the run reads that the
// data set does not name, such as a part of a merge), with `message` (a
// format for the output's name).
void check_outputs_against(const FileIdentity &input, const char *message);
// Opens the named outputs of the channels in use; a report whose folder
// takes no temporary file stops the run.
void open_outputs();
// Stops the run with a write error if the channel's writes have failed.
void check_channel(Channel c);
// Writes n bytes of data to the channel: to a named file through a thread
// of its own, in order, so that the caller goes on meanwhile. A failed
// write shows at a later check of the channel, at the latest when it is
// finished, which waits for every write.
void write_later(Channel c, const char *data, size_t n);
// The channel's report is complete: flushed, checked, closed and, for a
// temporary file, renamed into place (a standard stream is only flushed
// and checked).
void finish_channel(Channel c);
// After a run that stopped early: closes the named outputs and removes the
// temporary files, so the files they would have replaced stay as they were.
void abandon_outputs();
