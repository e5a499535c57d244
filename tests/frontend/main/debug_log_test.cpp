// The console's log text: line ends carried across pieces, UTF-8 characters
// cut between appends, the view's tail, and the 2^26-character cap.
#include <gtest/gtest.h>

#include "frontend/main/debug_log.h"

namespace {

TEST(DebugLineSplitter, LineEndsAcrossPieces)
{
    struct row {
        std::vector<std::string> pieces;
        std::string out;
        size_t lfs;
    };
    const row rows[] = {
        {{"abc\n"}, "abc\r\n", 1},
        {{"abc\r\n"}, "abc\r\n", 1},
        {{"abc\r", "\n"}, "abc\r\n", 1},
        {{"a\n\nb"}, "a\r\n\r\nb", 2},
        {{"cr\r", "x\n"}, "cr\rx\r\n", 1},
        {{"", "\n"}, "\r\n", 1},
    };
    for (const row& r : rows) {
        debug_line_splitter s;
        std::string out;
        size_t lfs = 0;
        for (const std::string& p : r.pieces)
            lfs += s.convert(p, &out);
        EXPECT_EQ(out, r.out) << r.pieces.front();
        EXPECT_EQ(lfs, r.lfs) << r.pieces.front();
    }
}

TEST(DebugLog, CharacterCutBetweenAppendsIsCompleted)
{
    const std::string zhong = "\xE4\xB8\xAD";             // 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";         // 4 bytes, a surrogate pair
    for (size_t cut = 1; cut < 4; ++cut) {
        debug_log log;
        const std::string all = "a" + zhong + smile + "b";
        const size_t at = 1 + (cut < 3 ? cut : 3 + 2);
        log.append(all.substr(0, at));
        log.append(all.substr(at));
        EXPECT_EQ(log.text().toStdString(), all) << cut;
    }
    // A cut inside one 4096-byte step of a long append.
    debug_log log;
    std::string big(DEBUG_APPEND_STEP - 1, 'x');
    big += zhong;
    log.append(big);
    EXPECT_EQ(log.text().toStdString(), big);
}

TEST(DebugLog, BrokenCharacterCutBetweenAppendsLosesNothing)
{
    // A character start that the next append does not continue is replaced,
    // and the byte after it is still shown: the text is the same wherever
    // the device's reads were cut (Qt's stateful decoder dropped the 'z').
    const std::string rows[] = {
        "-\xEFz:\n",           // three-byte start, then ASCII
        "\xE4\xB8z",            // two of three bytes
        "\xF0\x9F\x98z",        // three of four bytes
        "\xC3\xC3\xA9",         // a start followed by a whole character
        "\xE4\xB8\xE4\xB8\xAD", // a cut start, then the whole character
        "\xE0\x80z\xF4\x90x",   // starts with continuation bytes they do not accept
        "a\x80\xBF" "b\xFF\xC0", // no start at all
    };
    for (const std::string& all : rows) {
        const QString whole = QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
        for (size_t at = 0; at <= all.size(); ++at) {
            debug_log log;
            log.append(all.substr(0, at));
            log.append(all.substr(at));
            EXPECT_EQ(log.text(), whole) << all << " cut at " << at;
        }
        debug_log bytewise;
        for (char c : all)
            bytewise.append(std::string(1, c));
        EXPECT_EQ(bytewise.text(), whole) << all << " byte by byte";
    }
}

TEST(DebugLog, TailStartsWithAWholeLineAndCapEmptiesTheLog)
{
    debug_log log;
    const std::string line(99, 'l');
    std::string all;
    while (all.size() < static_cast<size_t>(DEBUG_VIEW_CHARS) * 2)
        all += line + "\n";
    log.append(all);
    const QString tail = log.tail();
    EXPECT_LE(tail.size(), DEBUG_VIEW_CHARS);
    EXPECT_GT(tail.size(), DEBUG_VIEW_CHARS - 100);
    EXPECT_EQ(tail.front(), QChar('l'));
    EXPECT_TRUE(log.text().endsWith(tail));

    log.clear();
    const uint64_t v = log.version();
    log.append(std::string(static_cast<size_t>(DEBUG_LOG_CAP) - 1, 'c'));
    EXPECT_EQ(log.size(), DEBUG_LOG_CAP - 1);
    log.append("d");
    EXPECT_EQ(log.size(), 0) << "emptied once it reached 2^26 characters";
    EXPECT_NE(log.version(), v);
}

} // namespace
