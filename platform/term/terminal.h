// The process's standard streams as a terminal: whether one is a terminal,
// reading standard input, and a line typed with echo off.
#pragma once

#include <cstddef>
#include <functional>

enum class std_stream { in, out, err };

// True when the stream is a terminal.
bool is_terminal(std_stream s);

// Waits up to `ms` for standard input to become readable (data, its end or
// an error). 1 readable, 0 the time passed or a signal came first, -1 an
// error.
int stdin_wait_readable(int ms);

// One read of standard input. The count, 0 at its end, -1 on an error,
// STDIN_INTERRUPTED when a signal came first.
constexpr long STDIN_INTERRUPTED = -2;
long stdin_read(void* buf, size_t cap);

// Reads one line from standard input: up to '\n', '\r' or the end of
// input, keeping at most cap - 1 bytes in buf (the rest of a longer line is
// read and dropped). When standard input is a terminal, echo goes off before
// show_prompt runs (without flushing: an answer typed as soon as the prompt
// appears is neither echoed nor thrown away) and comes back after the line,
// and a signal that ends the program meanwhile (Ctrl-C, termination, hang-up,
// quit) restores it first; the handlers in force before come back after the
// line. *len is the count kept. true when a line ended (not the input).
// On Windows a console is read as UTF-8 (its "\r\n" as "\n", Ctrl-Z at
// the start of a line as the end of input), echo goes off through the
// console's mode, and Ctrl-C, Ctrl-Break or closing the console restores
// it before the program ends; a console is readable once a line is typed.
bool read_line_without_echo(const std::function<void()>& show_prompt, char* buf, size_t cap, size_t* len);
