// Times the reading of a data set alone: the program's own reader, from
// the start of read_data to its return, without the analysis.
//
// usage: bench_read [-T threads] --bfile PREFIX | --file PREFIX | FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"
#include "input/reader.h"

int main(int argc, char **argv) {
  Settings settings;
  if (argc >= 3 && strcmp(argv[1], "-T") == 0) {
    settings.permutation.threads = atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 2 && argc != 3) {
    fputs("usage: bench_read [-T threads] --bfile PREFIX | --file PREFIX | FILE\n", stderr);
    return 2;
  }
  InputSettings &in = settings.input;
  settings.output.mfile.mode = Destination::suppressed;
  std::string name = argv[argc - 1];
  if (argc == 3) {
    const bool binary = strcmp(argv[1], "--bfile") == 0;
    in.data_source = binary ? DataSource::plink_binary : DataSource::plink_text;
    in.data_prefix = argv[2];
    name += binary ? ".bed" : ".ped";
  }
  in.df_name = name.c_str();
  try {
    const auto start = std::chrono::steady_clock::now();
    Dataset data;
    read_data({settings, nullptr}, data);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    printf("read %d markers of %d individuals in %.3f s; data set %llu bytes\n", data.nmarkers, data.ngenos,
           took.count(), static_cast<unsigned long long>(mem_max_consumption));
  } catch (const RunEnd &end) {
    fputs(end.text().c_str(), stderr);
    return end.status();
  }
  return 0;
}
