// Entry point: the argument list as the platform splits it, with the
// program's own pattern expansion, handed to the command driver.
#include <vector>

#include "cli/driver.h"
#include "cli/expand_arguments.h"
#include "diag/diagnostics.h"
#include "platform/platform.h"

namespace {

// Fills in the argument list. Returns 0 when it could not be made: the
// platform's splitting leaves its code then, running out of memory here
// ERROR_NOT_ENOUGH_MEMORY.
int MakeArguments(int argc, char** argv,
                  std::vector<vx::ExpandedArgument>* arguments) {
  try {
    *arguments =
        vx::ExpandArguments(vx::plat::GetCommandArguments(argc, argv));
    // Not even the program's own name: a shorter list must not be run in
    // place of the one typed.
    return arguments->empty() ? 0 : 1;
  } catch (...) {
    vx::plat::SetLastError(vx::CodeOfCurrentException());
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  vx::plat::BufferRedirectedOutput();
  // From here on an interruption lets the file at hand be finished or
  // undone instead of ending the program in the middle of it.
  vx::plat::InstallInterruptHandlers();
  std::vector<vx::ExpandedArgument> arguments;
  if (MakeArguments(argc, argv, &arguments) == 0) {
    vx::ReportUnreadableCommandLine(vx::plat::GetLastError());
    return vx::FinishRun(vx::EXIT_SOME_FAILED, vx::RunProgress{});
  }
  return vx::RunVextor(arguments);
}
