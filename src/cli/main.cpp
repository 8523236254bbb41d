// Entry point: the argument list as the platform splits it, with the
// program's own pattern expansion, handed to the command driver.
#include "cli/driver.h"
#include "cli/expand_arguments.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  vx::plat::BufferRedirectedOutput();
  return vx::RunVextor(
      vx::ExpandArguments(vx::plat::GetCommandArguments(argc, argv)));
}
