// Entry point: the argument list as the platform splits it, with the
// program's own pattern expansion, handed to the command driver.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/driver.h"
#include "cli/expand_arguments.h"
#include "platform/platform.h"

namespace {

// Fills in the argument list and the argument vector pointing into it.
// Returns 0 when they could not be made: the platform's splitting leaves
// its code then, running out of memory here ERROR_NOT_ENOUGH_MEMORY.
int MakeArguments(int argc, char** argv, std::vector<std::string>* arguments,
                  std::vector<char*>* pointers) {
  try {
    *arguments =
        vx::ExpandArguments(vx::plat::GetCommandArguments(argc, argv));
    // Not even the program's own name: a shorter list must not be run in
    // place of the one typed.
    if (arguments->empty()) return 0;
    pointers->reserve(arguments->size() + 1);
    for (std::string& argument : *arguments) {
      pointers->push_back(argument.data());
    }
    pointers->push_back(nullptr);
    return 1;
  } catch (...) {
    vx::plat::SetLastError(vx::CodeOfCurrentException());
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // From here on an interruption lets the file at hand be finished or
  // undone instead of ending the program in the middle of it.
  vx::plat::InstallInterruptHandlers();
  std::vector<std::string> arguments;
  std::vector<char*> pointers;
  if (MakeArguments(argc, argv, &arguments, &pointers) == 0) {
    std::printf("ERROR:%x  Cannot read the command line.\n",
                vx::plat::GetLastError());
    return vx::FinishRun(vx::EXIT_SOME_FAILED);
  }
  return vx::RunVextor(static_cast<int>(arguments.size()), pointers.data());
}
