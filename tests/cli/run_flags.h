// The run flags live in diag/run_flags.h. This forwarding header keeps a
// test source that still includes the old path building; it goes once that
// source includes diag/run_flags.h.
#ifndef VEXTOR_TESTS_CLI_RUN_FLAGS_H
#define VEXTOR_TESTS_CLI_RUN_FLAGS_H

#include "diag/run_flags.h"

#endif  // VEXTOR_TESTS_CLI_RUN_FLAGS_H
