/*
 * Derives file names from one prefix for outputs whose given flag is unset, so switches and
 * keywords must be applied first.
 */
#include "config/out_prefix.h"

#include <string>

#include "base/error.h"
#include "base/names.h"

namespace {

// The output, unless a switch or keyword chose it, goes to PREFIX.suffix
// (`on`) or nowhere.
void name_output(Output &output, const char *prefix, const char *suffix, bool on) {
  if (output.given) return;
  // Off overrides the default too: lfile starts as standard, but becomes suppressed under a prefix
  // without OUT_WITH_LIST.
  output.mode = on ? Destination::file : Destination::suppressed;
  // The joined string is a temporary, so name must point to the pool's text.
  if (on) output.name = add_name((std::string(prefix) + suffix).c_str());
}

}  // namespace

void apply_out_prefix(Settings &settings) {
  OutputSettings &out = settings.output;
  const char *prefix = out.out_prefix;
  if (prefix == nullptr) {
    if (out.out_with != 0) error_msg("--out-with names outputs of --out: give the prefix with --out");
    return;
  }
  name_output(out.logfile, prefix, OUT_LOG, true);
  // In a part run the outputs below keep their earlier destinations.
  if (settings.part_run()) return;
  name_output(out.rfile, prefix, OUT_RESULTS, true);
  name_output(out.rtfile, prefix, OUT_RESULTS_TABLE, true);
  name_output(out.ptfile, prefix, OUT_PATTERN_TABLE, true);
  name_output(out.gfile, prefix, OUT_PLOT, true);
  // The bits are tested separately: unless given, out_with 2 suppresses the list and names the
  // nulls file.
  name_output(out.lfile, prefix, OUT_PATTERN_LIST, (out.out_with & OUT_WITH_LIST) != 0);
  name_output(out.nfile, prefix, OUT_NULLS, (out.out_with & OUT_WITH_NULLS) != 0);
}
