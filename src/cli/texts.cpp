#include "cli/texts.h"

#include <cstdio>

namespace vx {

namespace {

// The build passes the project's title, version and copyright line, kept
// in one place for the program, its Windows version resource and its
// packages.
#if !defined(VEXTOR_TITLE) || !defined(VEXTOR_VERSION) || !defined(VEXTOR_COPYRIGHT)
#error "VEXTOR_TITLE, VEXTOR_VERSION and VEXTOR_COPYRIGHT must be defined by the build"
#endif
// Without any one of these defines, the #error above stops the build.
constexpr char kTitle[] = VEXTOR_TITLE;
constexpr char kVersion[] = VEXTOR_VERSION;
constexpr char kCopyright[] = VEXTOR_COPYRIGHT;

// The default scale named here, 2, is the same as kDefaultScale in the driver.
constexpr char kHelp[] =
    "  Options:\n"
    "    h - Help, (this)\n"
    "    s - Specify the scale value to set. Default is 2.\n"
    "    v - View Only. View the current scale without updating it.\n"
    "    x - Debug. Emit [numerous] debug messages.\n"
    "    ? - Usage.\n"
    "\n"
    "    nologo - Don't display copyright information.\n"
    "    Scale - The scale value to update the Damage Box values with.\n"
    "    Dpfile - The name of the Damage Profile file to modify.\n"
    "\n"
    "With no parameters, other than the name of a Damage Profile file, Vextor\n"
    "adjusts the Damage Box values in the specified Damage Profile file by\n"
    "mulitplying them by the [default] value \"2\".\n"
    "\n"
    "The \"-s\" option can be used to specify a different scale.\n"
    "\n"
    "A backup copy of the original Damage Profile file is created using a "
    "name\n"
    "built in the following format:\n"
    "\n"
    "Dpbasename.Zyyyymmddhhmmss.DP\n"
    "\n"
    "where \"yyyymmddhhmmss\" is the date and time when the utility began to\n"
    "process the specified file.\n"
    "\n";

}  // namespace

void ShowBanner() {
  std::printf("%s  Version %s\n%s\n\n", kTitle, kVersion, kCopyright);
}

void ShowUsage() {
  std::fputs("Usage: Vextor [-nologo] [-hvx?] [-s Scale] Dpfile [Dpfile ...]\n\n",
             stdout);
}

void ShowHelp() {
  // The help text begins with the usage line, whose trailing blank line separates it from the
  // option list.
  ShowUsage();
  std::fputs(kHelp, stdout);
}

}  // namespace vx
