// File and image uploads, the settings image exchange, and their failures.
#include "tests/link/link_sim_fixture.h"

#include <fstream>

#include "link/command_link.h"
#include "platform/bytes/crc16.h"
#include "link/file_upload.h"
#include "link/link_payload.h"
#include "platform/files/files.h"

namespace linktest {
namespace {

// The file's path as the tool takes it: UTF-8 text.
std::string write_local(const std::filesystem::path& p, const bytes& b)
{
    // Binary mode, so the bytes land on disk exactly as given.
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path_utf8(p);
}

// One upload case: image or file, the file's size, the chunk sizes the device must record in
// order, and the progress posts the sink must record.
struct upload_row {
    bool image;
    size_t size;
    std::vector<uint32_t> chunks;
    std::vector<intptr_t> posts;
};

class upload_progress : public link_sim_test, public testing::WithParamInterface<upload_row> {};

// Gives count chunks of LINK_CHUNK_MAX followed by the tail; the rows take LINK_CHUNK_MAX as 4088,
// so 17 full chunks are 69496 bytes and a tail of 504 makes 70000.
std::vector<uint32_t> full_chunks(size_t count, std::vector<uint32_t> tail = {})
{
    std::vector<uint32_t> v(count, LINK_CHUNK_MAX);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST_P(upload_progress, chunks_and_posts)
{
    const upload_row& c = GetParam();
    const bytes content = pattern(c.size, static_cast<unsigned>(c.size));
    const std::string local = write_local(tmp_.path() / "local.bin", content);
    auto conn = connect();
    ASSERT_TRUE(conn);
    recording_sink sink;
    const uint32_t size = static_cast<uint32_t>(c.size);
    if (c.image) {
        // An image upload has no end step, which is why the recorded upload is ended only for
        // files.
        ASSERT_EQ(proto_image_start(*conn, &running_, "/tmp/kernel.img", size), 1);
        EXPECT_EQ(proto_image_send(*conn, &running_, local, &sink), static_cast<long long>(c.size));
    } else {
        ASSERT_EQ(proto_file_start(*conn, &running_, "/usr/app/file.bin", size), 1);
        EXPECT_EQ(proto_file_send(*conn, &running_, local, &sink), static_cast<long long>(c.size));
        EXPECT_EQ(proto_file_end(*conn, &running_), 1);
    }
    EXPECT_EQ(sink.posts, c.posts);
    auto st = dev_.snapshot();
    ASSERT_EQ(st.uploads.size(), 1u);
    const sim::upload& u = st.uploads[0];
    EXPECT_EQ(u.start_code, c.image ? LINK_CMD_IMAGE_START : LINK_CMD_FILE_START);
    EXPECT_EQ(u.flag, 1u);
    EXPECT_EQ(u.size, size);
    EXPECT_EQ(u.path, c.image ? "/tmp/kernel.img" : "/usr/app/file.bin");
    // The path travels in a fixed-size field whatever the path's length.
    EXPECT_EQ(u.path_field.size(), LINK_PATH_FIELD);
    EXPECT_EQ(u.chunk_sizes, c.chunks);
    EXPECT_EQ(u.data, content);
    EXPECT_EQ(u.ended, !c.image);
}

// An empty file still sends one empty chunk while an empty image sends none; images post nothing
// for chunks after the last full-size one, files post the remainder too.
INSTANTIATE_TEST_SUITE_P(
    sizes, upload_progress,
    testing::Values(upload_row{false, 0, {0}, {}},                        // one empty chunk
                    upload_row{false, 65408, full_chunks(16), {65408}},   // no post in the loop, one at the end
                    upload_row{false, 70000, full_chunks(17, {504}), {69496, 504}},
                    upload_row{true, 0, {}, {}},                          // nothing sent
                    upload_row{true, 8176, full_chunks(2), {}},           // a third read finds nothing
                    upload_row{true, 8177, full_chunks(2, {1}), {}},
                    upload_row{true, 70000, full_chunks(17, {504}), {69496}})); // no post for the rest

using uploads = link_sim_test;

TEST_F(uploads, withheld_ack_at_chunk_k_fails_the_upload)
{
    // Five full chunks plus 100 bytes make six chunks, indexes 0 to 5, so k = 5 withholds the ack
    // of the last one.
    const bytes content = pattern(5 * LINK_CHUNK_MAX + 100);
    const std::string local = write_local(tmp_.path() / "local.bin", content);
    for (bool image : {false, true}) {
        for (int k : {0, 2, 5}) {
            SCOPED_TRACE(testing::Message() << (image ? "image" : "file") << " chunk " << k);
            sim::fault f;
            f.on_code = image ? LINK_CMD_IMAGE_DATA : LINK_CMD_FILE_DATA;
            f.at = k;
            f.silence = true;
            port_.faults().add(f);
            auto conn = connect();
            ASSERT_TRUE(conn);
            recording_sink sink;
            long long r = image ? proto_image_send(*conn, &running_, local, &sink)
                                : proto_file_send(*conn, &running_, local, &sink);
            EXPECT_EQ(r, -1);
            // Nothing was sent past the chunk that got no answer.
            size_t sent = 0;
            // Counts the data frames on the last connection by their leading little-endian code;
            // chunks 0 through k went out, so the count is k + 1.
            const sim::conn_record last = rec_.conns().back();
            for (const auto& rec : last.frames)
                if (rec.size() >= 4 && sim::get_le32(rec.data()) == f.on_code)
                    ++sent;
            EXPECT_EQ(sent, static_cast<size_t>(k + 1));
        }
    }
}

TEST_F(uploads, unreadable_local_file_and_long_remote_path_are_refused)
{
    auto conn = connect();
    ASSERT_TRUE(conn);
    const std::string missing = (tmp_.path() / "missing.bin").string();
    // A null sink is accepted; the failure comes from the missing file.
    EXPECT_EQ(proto_file_send(*conn, &running_, missing, nullptr), -1);
    EXPECT_EQ(proto_image_send(*conn, &running_, missing, nullptr), -1);
    uint16_t crc = 0;
    EXPECT_EQ(file_crc16(missing, &crc), -1);
    // An empty file is refused for a CRC as well, not only a missing one.
    EXPECT_EQ(file_crc16(write_local(tmp_.path() / "empty.bin", {}), &crc), -1);
    // Remote paths of 256 and 300 bytes are refused before anything is sent; 255 bytes is the
    // longest that goes through.
    EXPECT_EQ(proto_file_start(*conn, &running_, std::string(256, 'p'), 1), -1);
    EXPECT_EQ(proto_image_start(*conn, &running_, std::string(300, 'p'), 1), -1);
    EXPECT_EQ(proto_file_start(*conn, &running_, std::string(255, 'p'), 1), 1);
    // Closing the connection first makes the device's record of it complete.
    conn.reset();
    // Only the 255-byte path went out.
    bytes field(LINK_PATH_FIELD, 0);
    std::fill_n(field.begin(), 255, 'p');
    bytes data;
    // The start payload is two little-endian 32-bit words, each 1 here since the size given was 1,
    // then the path zero-padded to the field's length.
    sim::put_le32(data, 1);
    sim::put_le32(data, 1);
    data.insert(data.end(), field.begin(), field.end());
    EXPECT_EQ(received().raw, frame(LINK_CMD_FILE_START, data));
}

TEST_F(uploads, image_check_carries_kind_and_crc)
{
    const bytes content = pattern(10000, 3);
    const std::string local = write_local(tmp_.path() / "boot.img", content);
    uint16_t crc = 0;
    ASSERT_EQ(file_crc16(local, &crc), 1);
    // file_crc16 over the file equals crc16_modbus over the same bytes in memory.
    EXPECT_EQ(crc, crc16_modbus(content.data(), content.size()));
    auto conn = connect();
    ASSERT_TRUE(conn);
    ASSERT_EQ(proto_image_start(*conn, &running_, "boot.img", 10000), 1);
    ASSERT_EQ(proto_image_send(*conn, &running_, local, nullptr), 10000);
    // The check goes after the data, and the device records the kind and the CRC it was given.
    ASSERT_EQ(proto_image_check(*conn, &running_, IMAGE_KIND_BOOT, crc), 1);
    auto u = dev_.snapshot().uploads.at(0);
    EXPECT_TRUE(u.checked);
    EXPECT_EQ(u.image_kind, IMAGE_KIND_BOOT);
    // The device's own CRC over what arrived equals what the tool sent.
    EXPECT_EQ(u.crc_received, u.crc_computed);
    EXPECT_EQ(u.crc_received, crc);
}

// A file whose folder and name no ANSI code page holds whole (a user's
// patch folder named in Chinese, an accented name) is read by its UTF-8
// text: the file upload, the image upload and its CRC.
TEST_F(uploads, local_file_named_beyond_the_ansi_code_page)
{
    const std::filesystem::path folder = tmp_.path() / utf8_path("补丁-Ünïcode");
    std::filesystem::create_directory(folder);
    const bytes content = pattern(3000, 11);
    const std::string local = write_local(folder / utf8_path("固件-é.bin"), content);
    // The returned path is UTF-8 text that keeps the non-ASCII folder name whole.
    ASSERT_NE(local.find("补丁-Ünïcode"), std::string::npos) << local;
    uint16_t crc = 0;
    ASSERT_EQ(file_crc16(local, &crc), 1);
    EXPECT_EQ(crc, crc16_modbus(content.data(), content.size()));
    auto conn = connect();
    ASSERT_TRUE(conn);
    ASSERT_EQ(proto_file_start(*conn, &running_, "/usr/app/a.bin", 3000), 1);
    ASSERT_EQ(proto_file_send(*conn, &running_, local, nullptr), 3000);
    ASSERT_EQ(proto_file_end(*conn, &running_), 1);
    // The same connection carries a file upload and then an image upload, recorded as two uploads
    // in that order.
    ASSERT_EQ(proto_image_start(*conn, &running_, "boot.img", 3000), 1);
    ASSERT_EQ(proto_image_send(*conn, &running_, local, nullptr), 3000);
    const auto st = dev_.snapshot();
    ASSERT_EQ(st.uploads.size(), 2u);
    EXPECT_EQ(st.uploads[0].data, content);
    EXPECT_EQ(st.uploads[1].data, content);
}

TEST_F(uploads, settings_image_with_every_byte_value_round_trips)
{
    // Byte i holds i modulo 256, so every value 0 to 255 appears, including those the framing has
    // to stuff.
    bytes image(sim::DEVICE_IMAGE_SIZE);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    const bytes write = sim::payload(LINK_CMD_WRITE_CONFIG, image);
    uint8_t buf[LINK_CAP_CONFIG];
    size_t len = 0;
    ASSERT_EQ(proto_transact(port_.address(), 2, nullptr, write.data(), write.size(), LINK_RSP_WRITE_CONFIG, buf,
                             sizeof buf, &len, &running_, options_),
              1);
    // The write's reply is one byte, 1.
    ASSERT_EQ(len, 1u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(dev_.snapshot().image, image);
    // The device received exactly the query and the stuffed image.
    EXPECT_EQ(received(0).raw, sim::concat({frame(LINK_CMD_QUERY_LOGIN), sim::frame_encode(write)}));

    const bytes read = sim::payload(LINK_CMD_READ_CONFIG);
    ASSERT_EQ(proto_transact(port_.address(), 2, nullptr, read.data(), read.size(), LINK_RSP_READ_CONFIG, buf,
                             sizeof buf, &len, &running_, options_),
              1);
    // The read's reply is the whole image, byte for byte.
    EXPECT_EQ(bytes(buf, buf + len), image);
}

} // namespace
} // namespace linktest
