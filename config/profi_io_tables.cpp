/*
 * Holds the PROFINET-IO page's lookup data: text tables indexed directly by a type code, the
 * option lists of the grid, serial ports and RTU channels, and a table mapping groups of device
 * type codes to the seven I/O channel counts they bring. Each text list ends with an empty text,
 * the end mark that option_text and option_count stop at, so a code past the list gives an empty
 * text rather than a read beyond the array. device_type_io_for finds a code's counts by scanning
 * the rows, and apply_device_type_io_defaults writes the found counts into a PROFINET-IO section
 * through its set_u8 accessor.
 */
#include "config/profi_io_tables.h"

#include <iterator>

// Device type codes 0..71 (grid row 1): the model, then its channels. Codes
// 64..69 are not in use and read "NI".
const char* const device_type_table[] = {
    "RK7304    16DI/14DQ/4AI", // 0
    "RK7307    35DI", // 1
    "RK7306PNP/RK7306NPN/RK7306R    32DQ", // 2
    "RK7308    8DI/8DQ/8AI/4AQ", // 3
    "RK7308A    8DI/8DQ/8TI(PT-2L)/4AQ", // 4
    "RK7308B    8DI/8DQ/6AI/2TI(PT-2L)/4AQ", // 5
    "PW7309A/RK7309A    8AI", // 6
    "PW7309B/RK7309B    8AI/8AQ", // 7
    "PW7309C/RK7309C    16AI", // 8
    "PW7309D/RK7309D    8AI/8TI(PT-2L)", // 9
    "PW7309E/RK7309E    6AI/2TI(PT-2L)/8AQ", // 10
    "PW7309F/RK7309F    8TI(PT-2L)", // 11
    "PW7309G/RK7309G    16TI(PT-2L)", // 12
    "PW7309H/RK7309H    8AQ", // 13
    "RK7309I    4AQ", // 14
    "PW7309K    8TI(K)", // 15
    "RK7305A    16DI/14DQ/4AI/2CT", // 16
    "RK7305B    16DI/14DQ/2AI/2TI(PT-2L)/2CT", // 17
    "RK7305C    16DI/14DQ/4AQ/2CT", // 18
    "RK7305D    16DI/14DQ/2AI/2AQ/2CT", // 19
    "PW7309W    8WH", // 20
    "RK7302/RK7302N    8DI/8DQ", // 21
    "PW7309P    8TI(PT-3L)", // 22
    "PW7309K16    16TI(K)", // 23
    "PW7309P16    16TI(PT-3L)", // 24
    "RK7303/RK7303N    16DI/16DQ", // 25
    "PW7309CT   8CT", // 26
    "RK7310A    16DI/12DQ/6AI", // 27
    "RK7310B    16DI/12DQ/6AQ", // 28
    "RK7310C    16DI/12DQ/4AI/2AQ", // 29
    "RK7310D    16DI/12DQ/2AI/4AQ", // 30
    "RK7310E    16DI/12DQ/2AI/2TI(PT-2L)/2AQ", // 31
    "RK7310F    16DI/12DQ/2AI/2TI(PT-3L)", // 32
    "PW7309L    4AI/2TI(PT-3L)/8AQ", // 33
    "RK7309W    2WH", // 34
    "RK8609K16    16TI(K)", // 35
    "RK8609P16    16TI(PT-3L)", // 36
    "RK8603    16DI/16DQ", // 37
    "RK8606    32DQ", // 38
    "RK8607    32DI", // 39
    "RK8608    8DI/8DQ/8AI/4AQ", // 40
    "RK8609A    8AI", // 41
    "RK8609B    8AI/8AQ", // 42
    "RK8609C    16AI", // 43
    "RK8609D    8AI/8TI(PT-3L)", // 44
    "RK8609H    8AQ", // 45
    "RK8609K    8TI(K)", // 46
    "RK8609P    8TI(PT-3L)", // 47
    "RK8609Q    32AI", // 48
    "RK8609S    16AI/8AQ", // 49
    "RK7304B    16DI/14DQ/2AI/2TI(PT)", // 50
    "RK7304C    16DI/14DQ/4AQ", // 51
    "RK7304D    16DI/14DQ/2AI/2AQ", // 52
    "RK8608B    8DI/8DQ/6AI/2TI(PT-2L)/4AQ", // 53
    "RK8609TK    8TI(K)/8AQ", // 54
    "RK8609TP    8TI(PT-3L)/8AQ", // 55
    "RK7309W4    4WH 8DI/8DQ", // 56
    "RK7309N_A16    16 AI", // 57
    "RK7309N_Q16    16 AQ", // 58
    "RK9103    32DI/32DQ", // 59
    "RK9106    64DQ", // 60
    "RK9107    64DI", // 61
    "RK8609E   8AI/8TI(K)", // 62
    "RK8609F   16AI/8TI(K)", // 63
    "NI", // 64
    "NI", // 65
    "NI", // 66
    "NI", // 67
    "NI", // 68
    "NI", // 69
    "RK8809TK    8T(K)/8AQ", // 70
    "RK8809TP    8T(PT)/8AQ", // 71
    "",
};

// Local expansion module types 0..30 (grid rows 24..29); 0 is no module.
const char* const mext_type_table[] = {
    "NULL", // 0
    "RK4100     20DI/20DQ", // 1
    "RK4102     16DI/8DQ", // 2
    "RK4103     24DI", // 3
    "RK4106     20DQ", // 4
    "RK4109A    8AI", // 5
    "RK4109B    8AI/8AQ", // 6
    "RK4109C    16AI", // 7
    "RK4109D    8AI/8T-2L", // 8
    "RK4109G    16T", // 9
    "RK4109K    8T-Ktype", // 10
    "RK4109W    8W", // 11
    "RK4109P    8T-3L", // 12
    "RK4109E    6AI/8AQ/2T-2L", // 13
    "RK4109F    8T-2L", // 14
    "RK4109H    8AQ", // 15
    "RK4109I    4AQ", // 16
    "RK4703     16DI/16DQ", // 17
    "RK4706     32DQ", // 18
    "RK4707     32DI", // 19
    "RK4709A    8AI", // 20
    "RK4709B    8AI/8AQ", // 21
    "RK4709C    16AI", // 22
    "RK4709D    8AI/8T-3L", // 23
    "RK4709H    8AQ", // 24
    "RK4709K    8T-Ktype", // 25
    "RK4709P    8T-3L", // 26
    "RK4709Q    32AI", // 27
    "RK4709S    16AI/8AQ", // 28
    "RK4709K16  16T-Ktype", // 29
    "RK4709P16  16T-3L", // 30
    "",
};

// Network expansion module types 0..63 (the type rows 42, 47, .. 77); 0, 57
// and 58 are no module.
const char* const netx_type_table[] = {
    "NULL", // 0
    "RK7304", // 1
    "RK7307", // 2
    "RK7306PNP/RK7306NPN/RK7306R", // 3
    "RK7308", // 4
    "RK7308A", // 5
    "RK7308B", // 6
    "PW7309A/RK7309A", // 7
    "PW7309B/RK7309B", // 8
    "PW7309C/RK7309C", // 9
    "PW7309D/RK7309D", // 10
    "PW7309E/RK7309E", // 11
    "PW7309F/RK7309F", // 12
    "PW7309G/RK7309G", // 13
    "PW7309H/RK7309H", // 14
    "RK7309I", // 15
    "PW7309K", // 16
    "RK7305A", // 17
    "RK7305B", // 18
    "RK7305C", // 19
    "RK7305D", // 20
    "PW7309W", // 21
    "RK7302", // 22
    "PW7309P", // 23
    "PW7309K16", // 24
    "PW7309P16", // 25
    "RK7303", // 26
    "PW7309CT", // 27
    "RK7310A", // 28
    "RK7310B", // 29
    "RK7310C", // 30
    "RK7310D", // 31
    "RK7310E", // 32
    "RK7310F", // 33
    "PW7309L", // 34
    "RK8609K16", // 35
    "RK8609P16", // 36
    "RK8603", // 37
    "RK8606", // 38
    "RK8607", // 39
    "RK8608", // 40
    "RK8609A", // 41
    "RK8609B", // 42
    "RK8609C", // 43
    "RK8609D", // 44
    "RK8609H", // 45
    "RK8609K", // 46
    "RK8609P", // 47
    "RK8609Q", // 48
    "RK8609S", // 49
    "RK7304B", // 50
    "RK7304C", // 51
    "RK7304D", // 52
    "RK8608B", // 53
    "RK8609TK", // 54
    "RK8609TP", // 55
    "RK7309W4", // 56
    "NULL", // 57
    "NULL", // 58
    "RK9103", // 59
    "RK9106", // 60
    "RK9107", // 61
    "RK8609E", // 62
    "RK8609F", // 63
    "",
};

// DI, DO, AI, AO, TI, weighing and pulse inputs, and the codes that share them.
const device_type_io_row device_type_io_defaults[] = {
    {{16, 14, 4, 0, 0, 0, 0}, {0, -1, -1, -1, -1}},
    {{35, 0, 0, 0, 0, 0, 0}, {1, -1, -1, -1, -1}},
    {{0, 32, 0, 0, 0, 0, 0}, {2, 38, -1, -1, -1}},
    {{8, 8, 8, 4, 0, 0, 0}, {3, 40, -1, -1, -1}},
    {{8, 8, 0, 4, 8, 0, 0}, {4, -1, -1, -1, -1}},
    {{8, 8, 6, 4, 2, 0, 0}, {5, 53, -1, -1, -1}},
    {{0, 0, 8, 0, 0, 0, 0}, {6, 41, -1, -1, -1}},
    {{0, 0, 8, 8, 0, 0, 0}, {7, 42, -1, -1, -1}},
    {{0, 0, 16, 0, 0, 0, 0}, {8, 43, 57, -1, -1}},
    {{0, 0, 8, 0, 8, 0, 0}, {9, 44, 62, -1, -1}},
    {{0, 0, 6, 8, 2, 0, 0}, {10, -1, -1, -1, -1}},
    {{0, 0, 0, 0, 8, 0, 0}, {11, 15, 22, 46, 47}},
    {{0, 0, 0, 0, 16, 0, 0}, {12, 23, 24, 35, 36}},
    {{0, 0, 0, 8, 0, 0, 0}, {13, 45, -1, -1, -1}},
    {{0, 0, 0, 4, 0, 0, 0}, {14, -1, -1, -1, -1}},
    {{16, 14, 4, 0, 0, 0, 2}, {16, -1, -1, -1, -1}},
    {{16, 14, 2, 0, 2, 0, 2}, {17, -1, -1, -1, -1}},
    {{16, 14, 0, 4, 0, 0, 2}, {18, -1, -1, -1, -1}},
    {{16, 14, 2, 2, 0, 0, 2}, {19, -1, -1, -1, -1}},
    {{0, 0, 0, 0, 0, 8, 0}, {20, -1, -1, -1, -1}},
    {{8, 8, 0, 0, 0, 0, 0}, {21, -1, -1, -1, -1}},
    {{16, 16, 0, 0, 0, 0, 0}, {25, 37, -1, -1, -1}},
    {{0, 0, 0, 0, 0, 0, 8}, {26, -1, -1, -1, -1}},
    {{16, 12, 6, 0, 0, 0, 0}, {27, -1, -1, -1, -1}},
    {{16, 12, 0, 6, 0, 0, 0}, {28, -1, -1, -1, -1}},
    {{16, 12, 4, 2, 0, 0, 0}, {29, -1, -1, -1, -1}},
    {{16, 12, 2, 4, 0, 0, 0}, {30, -1, -1, -1, -1}},
    {{16, 12, 2, 2, 2, 0, 0}, {31, -1, -1, -1, -1}},
    {{16, 12, 2, 0, 2, 0, 0}, {32, -1, -1, -1, -1}},
    {{0, 0, 4, 8, 2, 0, 0}, {33, -1, -1, -1, -1}},
    {{0, 0, 0, 0, 0, 2, 0}, {34, -1, -1, -1, -1}},
    {{32, 0, 0, 0, 0, 0, 0}, {39, -1, -1, -1, -1}},
    {{0, 0, 32, 0, 0, 0, 0}, {48, -1, -1, -1, -1}},
    {{0, 0, 16, 8, 0, 0, 0}, {49, -1, -1, -1, -1}},
    {{16, 14, 2, 0, 2, 0, 0}, {50, -1, -1, -1, -1}},
    {{16, 14, 0, 4, 0, 0, 0}, {51, -1, -1, -1, -1}},
    {{16, 14, 2, 2, 0, 0, 0}, {52, -1, -1, -1, -1}},
    {{0, 0, 0, 8, 8, 0, 0}, {54, 55, 70, 71, -1}},
    {{8, 8, 0, 0, 0, 4, 0}, {56, -1, -1, -1, -1}},
    {{0, 0, 0, 16, 0, 0, 0}, {58, -1, -1, -1, -1}},
    {{32, 32, 0, 0, 0, 0, 0}, {59, -1, -1, -1, -1}},
    {{0, 64, 0, 0, 0, 0, 0}, {60, -1, -1, -1, -1}},
    {{64, 0, 0, 0, 0, 0, 0}, {61, -1, -1, -1, -1}},
    {{0, 0, 16, 0, 8, 0, 0}, {63, -1, -1, -1, -1}},
};

// The header declares the table without a bound, so its row count (44) can only be taken here,
// where the initializer is visible.
const size_t device_type_io_defaults_count = std::size(device_type_io_defaults);

// Scans every row and each row's five code places, returning a pointer into the static table that
// stays valid for the whole run. Example: code 38 matches the third row, whose codes are 2 and 38,
// giving DO 32 and every other count 0.
const device_type_io_counts* device_type_io_for(unsigned code)
{
    // The c >= 0 test skips the -1 padding; without it, -1 converted to unsigned would be compared
    // as a very large code.
    for (const device_type_io_row& row : device_type_io_defaults)
        for (int16_t c : row.codes)
            if (c >= 0 && static_cast<unsigned>(c) == code)
                return &row.counts;
    // Reached for 64..69 and every code above 71, the only codes that no row lists.
    return nullptr;
}

// Writes all seven counts, zeros included, so switching device types clears the kinds the new type
// lacks instead of keeping the old type's numbers. Example: code 26 (8CT) sets pulse inputs to 8
// and DI, DO, AI, AO, TI and weighing to 0.
void apply_device_type_io_defaults(const profi_io_section& p, unsigned code)
{
    const device_type_io_counts* n = device_type_io_for(code);
    if (!n)
        return;
    // Each member of the counts struct goes to its own count field; weighing and pulse sit apart
    // from the DI..TI run, so the order of these writes does not follow the image.
    p.set_u8(PIO_DI_COUNT, n->di);
    p.set_u8(PIO_DO_COUNT, n->dout);
    p.set_u8(PIO_AI_COUNT, n->ai);
    p.set_u8(PIO_AO_COUNT, n->ao);
    p.set_u8(PIO_TI_COUNT, n->ti);
    p.set_u8(PIO_WEIGH_COUNT, n->weigh);
    p.set_u8(PIO_PULSE_COUNT, n->pulse);
}

// Index 0 is Disable and 1 is Enable, so a stored flag value can index the list directly; any
// other value reads as an empty text through option_text.
const char* const DISABLE_ENABLE_OPTIONS[] = {"Disable", "Enable", ""};
// Two modes, indexes 0 and 1; a stored byte of 2 or more reads as an empty text.
const char* const NET_MODE_OPTIONS[] = {"Profinet模式", "网口扩展模式", ""};
// Four AO ranges, indexes 0..3, in the order their stored values select them.
const char* const AO_TYPE_OPTIONS[] = {"0~10V", "0~5V", "0~20mA", "4~20mA", ""};
const char* const TC_TYPE_OPTIONS[] = {" K", " J", " T", " S", " N", " E", " B", " R", " C", ""};
// Two weighing outputs, indexes 0 and 1.
const char* const WEIGH_OUTPUT_OPTIONS[] = {"Weigh Value", "Sample Value", ""};

// Chosen by index, so the position of each text is its stored value: reordering this list changes
// what existing images mean.
const char* const SERIAL_INTERFACE_OPTIONS[] = {"RS232", "RS422", "RS485", ""};
// Read back as numbers rather than indexes, so each text must stay a plain decimal number for that
// reading to succeed.
const char* const SERIAL_BAUD_OPTIONS[] = {"200",   "300",   "600",   "1200",   "1800",   "2400",   "4800", "9600",
                                           "19200", "38400", "57600", "115200", "230400", "460800", "921600", ""};
const char* const SERIAL_DATA_BITS_OPTIONS[] = {"8", "7", "6", "5", ""};
const char* const SERIAL_STOP_BITS_OPTIONS[] = {"1", "2", ""};
// Chosen by index like the interface list: 0 is no parity, 1 odd, 2 even.
const char* const SERIAL_PARITY_OPTIONS[] = {"NULL", "Odd", "Even", ""};
// Index-chosen, five modes 0..4; inserting a text anywhere but the end shifts the meaning of the
// stored modes after it.
const char* const SERIAL_MODE_OPTIONS[] = {"RTU/Master", "RTU/Slave", "MODBUS/TCP", "MODBUS/POLLING", "PN/POLLING", ""};

// Eight texts for function indexes 0..7, each starting with the Modbus function code in hex; the
// last two also give the decimal code after the slash.
const char* const RTU_FUNCTION_TEXTS[] = {
    "H01 Read Coils",    "H02 Read Status",    "H03 Read Hold Registers", "H04 Read Input Registers",
    "H05 Write Coil",    "H06 Write Register", "H0F/15 Write Coils",      "H10/16 Write Registers",
    "",
};
// Three ports for indexes 0..2; a stored port index of 3 or more reads as an empty text.
const char* const RTU_PORT_OPTIONS[] = {"COM1", "COM2", "COM3", ""};
