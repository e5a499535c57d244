/*
 * Pauses for the given milliseconds through a replaceable function-static sleeper, and falls back
 * to std::this_thread::sleep_for while that sleeper is empty.
 */
#include "monitor/windows/page_pause.h"

#include <chrono>
#include <thread>

namespace {

page_sleeper& sleeper()
{
    static page_sleeper s;
    return s;
}

} // namespace

void set_page_sleeper(page_sleeper s)
{
    sleeper() = std::move(s);
}

void page_pause(int milliseconds)
{
    if (sleeper())
        sleeper()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
