// The RTU channel CSV file and its import error list, as pure functions on
// bytes: the page reads and writes the files. Both files are in the ANSI
// code page with CR LF line ends.
//
// Line 1 is a header; each further line is one channel:
//   enabled,COM<port 1..3>,station,function code,address,count,name,real-time write,PN polling
// e.g. "1,COM2,5,3,100,2,Temp,0,1".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/pages/rtu_rows.h"

// The header line and one line per record. A ',' in a name is written as
// '#', so a name can never shift the fields after it.
std::string format_rtu_csv(const std::vector<rtu_record>& records);

struct rtu_csv_import {
    std::vector<rtu_record> records; // the lines that passed, in order
    std::string log;                 // the error list, one line per rejected line
    int errors = 0;
    bool full = false; // a line passed when `room` records were already taken: reading stopped there
};
// Reads the file's bytes: line 1 is skipped whatever it holds; a line that
// is empty or only blanks is passed over; the last line needs no LF. Each
// other line either gives a record or one error line naming the first
// field that failed, with its 1-based line number.
rtu_csv_import parse_rtu_csv(std::string_view acp_bytes, size_t room = RTU_ROWS_MAX);
