// The console's output code page while a byte_streams_scope lives, for the
// control handlers that end the program without leaving the scope, and the
// text the program writes to a console.
#pragma once

// Gives the console back the output code page it had before the scope
// (once; later calls do nothing).
void console_output_restore();

// From console_text_begin to console_text_end, standard output and error
// (std::cout, std::cerr) each go through WriteConsoleW where the stream is
// a console: the program's UTF-8 is handed over as UTF-16, whole lines at a
// time, and never one byte of a character apart from the rest, which a
// console that decodes each write on its own would show as one box per
// byte. A pipe or a file gets the bytes as they are.
void console_text_begin();
void console_text_end();
