// The console's log text: line ends carried across pieces, UTF-8 characters
// cut between appends, the view's tail, and the 2^26-character cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The cap at its edge, in UTF-16 characters: one character short of 2^26
// the log keeps everything, at 2^26 it is emptied, and it goes on from
// empty. A character of two or four UTF-8 bytes counts as the one or two
// characters it is, not as its bytes, and typed text counts the same way as
// the device's. Each case fills a log with ASCII short of the cap, then
// adds its pieces one after the other.
TEST(DebugLog, CapEmptiesTheLogExactlyAt2To26Characters)
{
    constexpr qsizetype cap = qsizetype{1} << 26;
    struct step {
        const char* piece;    // UTF-8 from the receive thread, or
        bool typed;           // typed as UTF-16 on the user-interface thread
        qsizetype size_after; // 0: emptied
    };
    struct row {
        const char* key;
        qsizetype fill;
        std::vector<step> steps;
    };
    const char* e_acute = "\xC3\xA9";         // 2 bytes, 1 character
    const char* smile = "\xF0\x9F\x98\x80";  // 4 bytes, a surrogate pair
    const row rows[] = {
        {"ASCII", cap - 2, {{"c", false, cap - 1}, {"c", false, 0}, {"c", false, 1}}},
        {"two bytes", cap - 2, {{e_acute, false, cap - 1}, {e_acute, false, 0}}},
        {"pair, one short", cap - 3, {{smile, false, cap - 1}, {"c", false, 0}}},
        {"pair, reaches it then past it", cap - 2, {{smile, false, 0}, {"c", false, 1}}},
        {"typed", cap - 2, {{"x", true, cap - 1}, {"x", true, 0}, {smile, true, 2}}},
    };
    // Filled a block at a time: a whole 2^26-character string per case
    // doubled the memory it copies.
    const QString block(qsizetype{1} << 20, QChar('c'));
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        debug_log log;
        qsizetype left = r.fill;
        for (; left >= block.size(); left -= block.size())
            log.append_text(block);
        log.append_text(block.left(left));
        ASSERT_EQ(log.size(), r.fill) << "filled short of the cap";
        for (const step& st : r.steps) {
            SCOPED_TRACE(st.size_after);
            const uint64_t v = log.version();
            if (st.typed)
                log.append_text(QString::fromUtf8(st.piece));
            else
                log.append(st.piece);
            EXPECT_EQ(log.size(), st.size_after);
            EXPECT_GT(log.version(), v) << "a change the view must redraw";
            const QString tail = log.tail();
            if (st.size_after != 0)
                EXPECT_TRUE(tail.endsWith(QString::fromUtf8(st.piece))) << "the piece that stayed under the cap is shown";
            else
                EXPECT_TRUE(tail.isEmpty()) << "an emptied log still shows text";
        }
    }
}

} // namespace
