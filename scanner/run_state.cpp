// The one run state of the process.
#include "scanner/run_state.h"

RunState gRun;
