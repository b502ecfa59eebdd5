// fenrog merge: the reports of a split run, written from its parts.
#pragma once


// The first argument that makes a command line a merge.
constexpr const char *MERGE_COMMAND = "merge";

// The merge; argv[0] is the word "merge", then the merge's options and
// part files. Stops with a message, before any report is opened, when
// the parts are not of one run or do not cover every marker exactly once.
void run_merge(int argc, char **argv);
