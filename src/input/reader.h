// The readers of the data set, one per data source behind one interface:
// each reads its files (reporting errors with its own file and line) into
// a Dataset. A new format is one reader file and one row of the registry
// (input/reader.cpp).
#pragma once

#include <cstdio>
#include <span>

#include "base/parallel.h"
#include "config/settings.h"
#include "input/dataset.h"

class Selection;

// What a reader is given: the settings, the message channel (nullptr when
// messages are suppressed), whether the data set notes its inputs with
// their fingerprints (a part run) and, from read_data, what the run keeps
// of the input (input/selection.h).
struct ReadRequest {
  const Settings &settings;
  FILE *messages = nullptr;
  bool identify_inputs = false;
  const Selection *selection = nullptr;
  // The run's threads that the reading shares its work with (nullptr:
  // threads of the reading's own).
  ThreadPool *pool = nullptr;
};

using DataReader = void (*)(const ReadRequest &request, Dataset &data);

struct ReaderEntry {
  DataSource source;
  DataReader read;
  // The files a fileset reads beside the one its name gives (the data
  // file's own extension is part of that name): an output may not be one.
  std::span<const char *const> companions;
};

// The registry, one row per data source.
std::span<const ReaderEntry> data_readers();

// Reads the data set the settings name.
void read_data(const ReadRequest &request, Dataset &data);
// Whether `name` is one of the files the data set is read from (the data
// file, a fileset's files, the phenotype file, the cluster file, the
// sample and marker lists).
bool is_data_input(const Settings &settings, const char *name);

// The readers.
void read_text_data(const ReadRequest &request, Dataset &data);
void read_plink_binary(const ReadRequest &request, Dataset &data);
void read_plink_text(const ReadRequest &request, Dataset &data);
void read_vcf(const ReadRequest &request, Dataset &data);
