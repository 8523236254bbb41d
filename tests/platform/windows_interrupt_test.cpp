// Ctrl-C and Ctrl-Break on Windows: the console control handler records
// them instead of letting the program end, and leaves every other event to
// the system. (No console event can be generated under the emulator, so the
// handler's answer is asked directly.)
// platform.h before <windows.h>, which defines its constants' names as
// macros.
#include "platform/platform.h"
#include "platform/windows/windows_interrupt.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>

namespace vx::plat {
namespace {

// Both stop the program as SIGINT does (exit status 130); the first one
// pressed is told by its name.
TEST(ConsoleStopHandler, RecordsCtrlCAndCtrlBreakAsSigint) {
  ASSERT_NE(0, RealOs().InstallInterruptHandlers());
  EXPECT_EQ(0, RealOs().InterruptSignal());
  EXPECT_EQ(nullptr, RealOs().InterruptName());

  for (const unsigned long event :
       {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    EXPECT_EQ(0, windows::OnConsoleEvent(event)) << event;
  }
  EXPECT_EQ(0, RealOs().InterruptSignal());
  EXPECT_EQ(nullptr, RealOs().InterruptName());

  EXPECT_NE(0, windows::OnConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(SIGINT, RealOs().InterruptSignal());
  EXPECT_STREQ("Ctrl-Break", RealOs().InterruptName());
  EXPECT_NE(0, windows::OnConsoleEvent(CTRL_C_EVENT));
  EXPECT_EQ(SIGINT, RealOs().InterruptSignal());
  EXPECT_STREQ("Ctrl-Break", RealOs().InterruptName());
}

TEST(ConsoleStopHandler, NamesTheEventsThatStop) {
  EXPECT_STREQ("Ctrl-C", windows::ConsoleStopName(CTRL_C_EVENT));
  EXPECT_STREQ("Ctrl-Break", windows::ConsoleStopName(CTRL_BREAK_EVENT));
  for (const unsigned long event :
       {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    EXPECT_EQ(nullptr, windows::ConsoleStopName(event)) << event;
  }
}

}  // namespace
}  // namespace vx::plat
