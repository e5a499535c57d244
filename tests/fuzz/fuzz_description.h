// The description checks of rovd check on any bytes: one file of each kind
// (a GSDML or ESI name, an EEPROM image, a .dev, a name of no kind), or an
// ESI file and an EEPROM image of one key together, so the comparison runs.
// Every problem names a file given and says something, a file that could
// not be checked is not passed, and an EEPROM image checked alone shows at
// least the problems its reader finds (one named .bin that holds XML is
// checked as XML).
#pragma once

#include <algorithm>
#include <fstream>
#include <string>

#include "cli/description_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

inline int check_descriptions(const uint8_t* data, size_t size, bool validate)
{
    static const char* const NAMES[] = {"GSDML-V2.35-QUARVEL-unit-20240102.xml", "QUARVEL-dev1-001B-20240102.xml",
                                        "ESI-dev1-001B.bin", "unit.dev", "notes.txt"};
    input in(data, size);
    const uint8_t mode = in.u8();
    const std::filesystem::path dir = scratch_dir() / "check";
    std::filesystem::create_directories(dir);
    clear_dir(dir);
    std::vector<std::filesystem::path> files;
    std::vector<std::string> bytes;
    auto put = [&](const char* name, std::string_view b) {
        files.push_back(dir / name);
        bytes.emplace_back(b);
        std::ofstream(files.back(), std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    };
    if (mode & 0x80) {
        put(NAMES[1], in.take(in.u16()));
        put(NAMES[2], in.rest());
    } else {
        put(NAMES[mode % 5], in.rest());
    }
    std::vector<std::string> notes;
    check_options options;
    options.validate = validate;
    const std::vector<check_problem> problems = check_description_files(files, &notes, options);
    for (const check_problem& p : problems) {
        FUZZ_CHECK(!p.text.empty(), "a problem that says nothing");
        bool given = false;
        for (const auto& f : files)
            given = given || p.file == f.string();
        FUZZ_CHECK(given, "a problem of a file not given");
    }
    // Named .bin but XML inside, it is checked as XML.
    const bool as_eeprom = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
        return n.find(": checked as an EEPROM image") != std::string::npos;
    });
    if (files.size() == 1 && files[0].extension() == ".bin" && as_eeprom) {
        const std::vector<std::string> alone =
            check_eeprom_image(std::vector<uint8_t>(bytes[0].begin(), bytes[0].end()));
        for (const std::string& a : alone) {
            bool shown = false;
            for (const check_problem& p : problems)
                shown = shown || p.text == a;
            FUZZ_CHECK(shown, "a problem of the EEPROM reader not shown");
        }
    }
    if (files.size() == 1 && files[0].extension() == ".txt")
        FUZZ_CHECK(!problems.empty(), "a file of no known kind passed");
    return 0;
}

} // namespace fuzz
