// The console's output code page while a byte_streams_scope lives, for the
// control handlers that end the program without leaving the scope.
#pragma once

// Gives the console back the output code page it had before the scope
// (once; later calls do nothing).
void console_output_restore();
