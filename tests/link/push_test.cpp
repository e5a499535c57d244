// Files the device pushes while the tool waits for a reply.
#include "tests/link/link_sim_fixture.h"

#include <fstream>
#include <iterator>
#include <set>

#include "link/link_payload.h"
#include "link/proto_requests.h"
#include "tests/link/ack_sink.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace linktest {
namespace {

namespace fs = std::filesystem;

// Data of a start message: flag 1, the announced size, the name in its
// 256-byte field.
bytes start_data(uint32_t size, std::string_view name)
{
    bytes d;
    sim::put_le32(d, 1);
    sim::put_le32(d, size);
    bytes field(LINK_PATH_FIELD, 0);
    std::copy(name.begin(), name.end(), field.begin());
    d.insert(d.end(), field.begin(), field.end());
    return d;
}

using testsupport::read_bytes;

// Every regular file below `dir`, relative to it.
std::set<std::string> files_below(const fs::path& dir)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            out.insert(fs::relative(it->path(), dir).generic_string());
    return out;
}

class pushes : public link_sim_test {
protected:
    // Lets the device run `steps` while the tool waits for a version reply;
    // returns the acks the device read.
    std::vector<bytes> push_during_wait(std::vector<sim::step> steps)
    {
        sim::fault f;
        f.on_code = LINK_CMD_READ_VERSION;
        f.before = std::move(steps);
        port_.faults().add(f);
        auto conn = connect();
        if (!conn)
            return {};
        const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
        uint8_t buf[LINK_CAP_VERSION];
        size_t len = 0;
        EXPECT_GT(conn->send_frame(cmd.data(), cmd.size(), &running_), 0);
        EXPECT_EQ(conn->wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &len, 5000, &running_), 1);
        conn.reset();
        return received(static_cast<int>(rec_.conn_count()) - 1).acks;
    }
    static sim::step push(const std::string& path, bytes content, size_t chunk = LINK_CHUNK_MAX)
    {
        return {sim::step::push, {}, sim::push_spec{path, {}, {}, std::move(content), chunk, true}};
    }
    static sim::step message(uint32_t code, const bytes& data = {})
    {
        return {sim::step::frame_then_ack, sim::payload(code, data), {}};
    }
};

struct path_row {
    const char* what;
    std::string path;
    bool no_nul;
    const char* stored; // relative to the root, or nullptr when refused
};

TEST_F(pushes, device_paths_land_under_the_root_or_nowhere)
{
    const path_row rows[] = {
        {"slashes", "logs/a/b.txt", false, "logs/a/b.txt"},
        {"backslashes", "logs\\a\\c.txt", false, "logs/a/c.txt"},
        {"parent", "../x", false, nullptr},
        {"parent inside", "a/../../x", false, nullptr},
        {"absolute", "/etc/x", false, "etc/x"},
        {"empty", "", false, nullptr},
        {"no NUL in the field", std::string(LINK_PATH_FIELD, 'n'), true, nullptr},
    };
    const fs::path sandbox = root_.parent_path();
    std::set<std::string> want_files;
    for (const path_row& c : rows) {
        SCOPED_TRACE(c.what);
        const bytes content = {'d', 'a', 't', 'a', static_cast<uint8_t>(c.path.size())};
        sim::step s = push(c.path, content);
        if (c.no_nul)
            s.file.path_field.assign(c.path.begin(), c.path.end());
        const uint8_t ok = c.stored ? 1 : 0;
        EXPECT_EQ(push_during_wait({s}),
                  (std::vector<bytes>{ack(LINK_RSP_FILE_START, ok), ack(LINK_RSP_FILE_DATA, ok),
                                      ack(LINK_RSP_FILE_END, ok)}));
        if (c.stored) {
            want_files.insert(std::string("recv/") + c.stored);
            EXPECT_EQ(read_bytes(root_ / c.stored), content);
        }
        // Nothing anywhere but the files that belong under the root.
        EXPECT_EQ(files_below(tmp_.path()), [&] {
            std::set<std::string> w;
            for (const auto& f : want_files)
                w.insert("data/" + f);
            return w;
        }());
        EXPECT_EQ(files_below(sandbox), want_files);
    }
}

TEST_F(pushes, five_mib_in_4088_byte_chunks_arrives_whole)
{
    const bytes content = pattern(5 * 1024 * 1024, 9);
    std::vector<bytes> acks = push_during_wait({push("big/five.bin", content)});
    const size_t chunks = (content.size() + LINK_CHUNK_MAX - 1) / LINK_CHUNK_MAX;
    std::vector<bytes> want;
    want.push_back(ack(LINK_RSP_FILE_START, 1));
    for (size_t i = 0; i + 1 < chunks; ++i)
        want.push_back(ack(LINK_RSP_FILE_DATA, 0)); // accepted, not yet complete
    want.push_back(ack(LINK_RSP_FILE_DATA, 1));
    want.push_back(ack(LINK_RSP_FILE_END, 1));
    EXPECT_EQ(acks, want);
    EXPECT_EQ(read_bytes(root_ / "big" / "five.bin"), content);
}

TEST_F(pushes, second_push_replaces_and_unfinished_push_keeps_the_old_file)
{
    push_during_wait({push("same.txt", bytes(100, 'a'))});
    push_during_wait({push("same.txt", bytes(10, 'b'))});
    EXPECT_EQ(read_bytes(root_ / "same.txt"), bytes(10, 'b'));

    // Announced 20, 5 sent, then the end: the end ack says 0 and the file
    // stored before stays as it was.
    sim::step part = push("same.txt", bytes(5, 'c'));
    part.file.announced = 20;
    std::vector<bytes> acks = push_during_wait({part});
    EXPECT_EQ(acks, (std::vector<bytes>{ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 0),
                                        ack(LINK_RSP_FILE_END, 0)}));
    EXPECT_EQ(read_bytes(root_ / "same.txt"), bytes(10, 'b'));
    EXPECT_EQ(files_below(root_), std::set<std::string>{"same.txt"});
}

TEST_F(pushes, malformed_and_unexpected_messages_are_acked_zero)
{
    const bytes start = start_data(4, "m.bin");
    bytes chunk4;
    sim::put_le32(chunk4, 4);
    chunk4.insert(chunk4.end(), {1, 2, 3, 4});
    bytes claims_more;
    sim::put_le32(claims_more, 4);
    claims_more.insert(claims_more.end(), {1, 2});

    std::vector<bytes> acks = push_during_wait({
        message(LINK_CMD_FILE_DATA, chunk4),                                 // no start
        message(LINK_CMD_FILE_START, bytes(start.begin(), start.begin() + 100)), // short start
        message(LINK_CMD_FILE_START, start),
        message(LINK_CMD_FILE_DATA, bytes{4, 0}),                           // no full length field
        message(LINK_CMD_FILE_DATA, claims_more),                           // n larger than carried
        message(LINK_CMD_FILE_DATA, chunk4),                                // completes the 4 bytes
        message(LINK_CMD_FILE_DATA, chunk4),                                // beyond the announced size
        message(LINK_CMD_FILE_END),
        message(LINK_CMD_FILE_END),                                         // no push in progress
    });
    EXPECT_EQ(acks, (std::vector<bytes>{ack(LINK_RSP_FILE_DATA, 0), ack(LINK_RSP_FILE_START, 0),
                                        ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 0),
                                        ack(LINK_RSP_FILE_DATA, 0), ack(LINK_RSP_FILE_DATA, 1),
                                        ack(LINK_RSP_FILE_DATA, 0), ack(LINK_RSP_FILE_END, 1),
                                        ack(LINK_RSP_FILE_END, 0)}));
    EXPECT_EQ(read_bytes(root_ / "m.bin"), (bytes{1, 2, 3, 4}));
}

TEST_F(pushes, empty_announced_file_is_created_at_the_end)
{
    const bytes start = start_data(0, "e/empty.txt");
    EXPECT_EQ(push_during_wait({message(LINK_CMD_FILE_START, start), message(LINK_CMD_FILE_END)}),
              (std::vector<bytes>{ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_END, 1)}));
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(root_ / "e" / "empty.txt"));
    EXPECT_EQ(fs::file_size(root_ / "e" / "empty.txt", ec), 0u);
}

TEST_F(pushes, empty_announced_file_completed_by_a_zero_length_chunk)
{
    // The file has no buffer (nothing to hold): the empty chunk completes it
    // without copying anything (the sanitizer build stops on a copy into no
    // buffer).
    const bytes start = start_data(0, "e/zero.txt");
    EXPECT_EQ(push_during_wait({message(LINK_CMD_FILE_START, start), message(LINK_CMD_FILE_DATA, bytes{0, 0, 0, 0}),
                                message(LINK_CMD_FILE_END)}),
              (std::vector<bytes>{ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 1), ack(LINK_RSP_FILE_END, 1)}));
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(root_ / "e" / "zero.txt"));
    EXPECT_EQ(fs::file_size(root_ / "e" / "zero.txt", ec), 0u);
}

TEST_F(pushes, pushes_on_two_connections_do_not_mix)
{
    // Connection A: start and first chunk of an 8-byte file while waiting.
    const bytes start = start_data(8, "a.bin");
    bytes half;
    sim::put_le32(half, 4);
    half.insert(half.end(), {'A', 'A', 'A', 'A'});

    auto wait_version = [&](local_link_conn& c) {
        const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
        uint8_t buf[64];
        size_t len = 0;
        EXPECT_GT(c.send_frame(cmd.data(), cmd.size(), &running_), 0);
        EXPECT_EQ(c.wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &len, 5000, &running_), 1);
    };
    sim::fault fa;
    fa.on_code = LINK_CMD_READ_VERSION;
    fa.before = {message(LINK_CMD_FILE_START, start), message(LINK_CMD_FILE_DATA, half)};
    port_.faults().add(fa);
    auto a = connect();
    ASSERT_TRUE(a);
    wait_version(*a);

    // Connection B pushes a file of its own meanwhile.
    sim::fault fb;
    fb.on_code = LINK_CMD_READ_VERSION;
    fb.before = {push("b.bin", bytes(3, 'B'))};
    port_.faults().add(fb);
    auto b = connect();
    ASSERT_TRUE(b);
    wait_version(*b);

    // A's push goes on where it was.
    sim::fault fc;
    fc.on_code = LINK_CMD_READ_VERSION;
    fc.before = {message(LINK_CMD_FILE_DATA, half), message(LINK_CMD_FILE_END)};
    port_.faults().add(fc);
    wait_version(*a);
    a.reset();
    b.reset();
    rec_.wait_for([](const auto& c) { return c.size() == 2 && c[0].closed && c[1].closed; },
                  std::chrono::seconds(2));
    EXPECT_EQ(rec_.conn(0).acks, (std::vector<bytes>{ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 0),
                                                     ack(LINK_RSP_FILE_DATA, 1), ack(LINK_RSP_FILE_END, 1)}));
    EXPECT_EQ(read_bytes(root_ / "a.bin"), bytes(8, 'A'));
    EXPECT_EQ(read_bytes(root_ / "b.bin"), bytes(3, 'B'));
}

TEST_F(pushes, empty_file_with_its_empty_chunk)
{
    // What the tool itself sends for an empty file: size 0, then one chunk
    // of 0 bytes (nothing to copy from), then the end.
    EXPECT_EQ(push_during_wait({push("e/zero.bin", {})}),
              (std::vector<bytes>{ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 1), ack(LINK_RSP_FILE_END, 1)}));
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(root_ / "e" / "zero.bin"));
    EXPECT_EQ(fs::file_size(root_ / "e" / "zero.bin", ec), 0u);
}

TEST_F(pushes, nothing_lands_through_a_symbolic_link)
{
    // Links already under the root, left there by whatever means: a push
    // through any of them is refused and writes nothing, wherever they lead.
    if (!testsupport::symbolic_links_supported())
        GTEST_SKIP() << "symbolic links cannot be made here (Wine's run-time makes none)";
    const fs::path outside = tmp_.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(root_ / "real" / "deep");
    fs::create_directories(root_ / "a");
    std::ofstream(outside / "target.txt") << "keep";
    std::ofstream(root_ / "plain") << "a file, not a folder";
    fs::create_directory_symlink(outside, root_ / "logs");
    fs::create_directory_symlink(outside, root_ / "a" / "b");
    fs::create_directory_symlink(root_ / "real", root_ / "alias"); // inside, still a link
    fs::create_symlink(outside / "target.txt", root_ / "file-link.txt");
    fs::create_symlink(outside / "new.txt", root_ / "dangling.txt");

    struct row {
        const char* what;
        const char* name;
    };
    const row rows[] = {
        {"folder link", "logs/pwned.txt"},
        {"folder link deeper down", "a/b/c/pwned.txt"},
        {"link to a folder inside the root", "alias/deep/x.txt"},
        {"file name is a link", "file-link.txt"},
        {"file name is a dangling link", "dangling.txt"},
        {"a file where a folder is needed", "plain/x.txt"},
    };
    const auto before = files_below(tmp_.path());
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(push_during_wait({push(c.name, bytes(6, 'P'))}),
                  (std::vector<bytes>{ack(LINK_RSP_FILE_START, 0), ack(LINK_RSP_FILE_DATA, 0),
                                      ack(LINK_RSP_FILE_END, 0)}));
    }
    EXPECT_EQ(files_below(tmp_.path()), before);
    EXPECT_EQ(read_bytes(outside / "target.txt"), (bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "new.txt")));
    std::set<std::string> outside_entries;
    for (const auto& e : fs::directory_iterator(outside))
        outside_entries.insert(e.path().filename().string());
    EXPECT_EQ(outside_entries, std::set<std::string>{"target.txt"});
    // No folder was made inside the real one through the alias either.
    EXPECT_TRUE(fs::is_empty(root_ / "real" / "deep"));
    // A name beside the links is still stored.
    EXPECT_EQ(push_during_wait({push("real/deep/ok.txt", bytes(2, 'k'))}).back(), ack(LINK_RSP_FILE_END, 1));
    EXPECT_EQ(read_bytes(root_ / "real" / "deep" / "ok.txt"), bytes(2, 'k'));
}

TEST_F(pushes, buffer_grows_with_the_bytes_that_arrive)
{
    // A start announcing 4 GiB costs nothing until data comes; then the
    // buffer holds at most twice what arrived, never more than 2 MiB.
    ack_sink sink(options_);
    pushed_file_state st;
    const bytes start = start_data(0xFFFFFFFFu, "huge.bin");
    ASSERT_EQ(push_on_start(st, start.data(), start.size(), sink, &running_), 5);
    EXPECT_EQ(sink.acks.back(), ack(LINK_RSP_FILE_START, 1));
    EXPECT_EQ(st.buffer.capacity(), 0u);

    const bytes piece = pattern(LINK_CHUNK_MAX);
    bytes chunk;
    sim::put_le32(chunk, static_cast<uint32_t>(piece.size()));
    chunk.insert(chunk.end(), piece.begin(), piece.end());
    size_t arrived = 0;
    for (int i = 0; i < 700; ++i) { // 2.86 MB: one write of the full buffer on the way
        ASSERT_EQ(push_on_data(st, chunk.data(), chunk.size(), sink, &running_), 5);
        arrived += piece.size();
        ASSERT_LE(st.buffer.capacity(), std::min<size_t>(2 * arrived, PUSH_BUFFER_MAX)) << "after chunk " << i;
    }
    EXPECT_EQ(sink.acks.back(), ack(LINK_RSP_FILE_DATA, 0));
    EXPECT_EQ(st.received, arrived);
}

} // namespace
} // namespace linktest
