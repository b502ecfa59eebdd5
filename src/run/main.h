// Run control: the run sequence, from the start-up to the end of the run.
#pragma once

// The whole run (or fenrog merge); returns the exit status.
int run_fenrog(int argc, char **argv);
