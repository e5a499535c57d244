// Console control events become the stop request while a scope watches
// them. The test gets a console of its own, so the events reach only it.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>

#include "platform/term/stop_request.h"

namespace {

bool stop_within(DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    while (!stop_requested() && GetTickCount64() < until)
        Sleep(5);
    return stop_requested();
}

TEST(StopRequest, ConsoleControlEventsSetItWhileAScopeWatches)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                 err = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    const bool made = AllocConsole() != 0;
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    if (!made)
        GTEST_SKIP() << "no console can be made here";
    SetConsoleCtrlHandler(nullptr, FALSE); // Ctrl-C on, even in a new process group
    {
        stop_request_scope scope(STOP_ON_INTERRUPT);
        EXPECT_FALSE(stop_requested());
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        EXPECT_TRUE(stop_within(10000)) << "Ctrl-C";
    }
    {
        stop_request_scope scope(STOP_ON_TERMINATION);
        EXPECT_FALSE(stop_requested()) << "a new scope starts clear";
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
            EXPECT_TRUE(stop_within(10000)) << "Ctrl-Break, as another program asks a console program to stop";
        else
            std::cout << "[ note ] Ctrl-Break cannot be sent here (GenerateConsoleCtrlEvent refuses it under Wine)\n";
    }
    // The console stays: freeing it again ends the process under Wine.
}

} // namespace
