#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "tests/test_support.h"

namespace {

std::string read_all(const fs::path& f)
{
    std::string s;
    EXPECT_TRUE(read_file_bytes(f, &s)) << f;
    return s;
}

void write_file(const fs::path& f, const std::string& s)
{
    ASSERT_EQ(atomic_replace(f, s.data(), s.size()), 1) << f;
}

size_t entries_in(const fs::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

TEST(AtomicReplace, ReplacesWholeFileAndLeavesNoTemporary)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "a.dev";
    write_file(f, std::string(10000, 'x'));
    write_file(f, "short");
    EXPECT_EQ(read_all(f), "short");
    write_file(f, "");
    EXPECT_EQ(read_all(f), "");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Ways to make the replace fail; each must keep the old file whole and
// leave no temporary behind.
struct failure_case {
    const char* name;
    bool needs_unprivileged; // permission bits do not stop root
    std::function<fs::path(const fs::path&)> prepare; // returns the target
    std::function<void()> undo;
};

// Writes past the file-size limit fail with EFBIG, for root too.
struct file_size_limit {
    rlimit old{};
    void set(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit r = old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    void restore() { setrlimit(RLIMIT_FSIZE, &old); }
};

TEST(AtomicReplace, FailureKeepsTheOldFile)
{
    const std::string old_content = "old settings";
    const std::string new_content(64 * 1024, 'n');
    file_size_limit limit;
    const failure_case cases[] = {
        {"folder is read-only", true,
         [&](const fs::path& d) {
             fs::path f = d / "a.dev";
             write_file(f, old_content);
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
             return f;
         },
         nullptr},
        {"write fails part-way (file-size limit)", false,
         [&](const fs::path& d) {
             fs::path f = d / "a.dev";
             write_file(f, old_content);
             limit.set(4096);
             return f;
         },
         [&] { limit.restore(); }},
        {"target is a folder", false,
         [&](const fs::path& d) {
             fs::create_directory(d / "a.dev");
             return d / "a.dev";
         },
         nullptr},
        {"parent is a regular file", false,
         [&](const fs::path& d) {
             write_file(d / "plain", old_content);
             return d / "plain" / "a.dev";
         },
         nullptr},
    };
    const bool privileged = geteuid() == 0;
    for (const auto& c : cases) {
        if (c.needs_unprivileged && privileged) {
            std::cout << "[ note ] " << c.name << ": not checked as root (write permission is not enforced)\n";
            continue;
        }
        testsupport::temp_dir dir;
        fs::path target = c.prepare(dir.path());
        size_t before = entries_in(dir.path());
        int r = atomic_replace(target, new_content.data(), new_content.size());
        if (c.undo)
            c.undo();
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(entries_in(dir.path()), before) << c.name << ": a temporary was left";
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(read_all(target), old_content) << c.name;
        }
        if (fs::is_regular_file(dir.path() / "plain")) {
            EXPECT_EQ(read_all(dir.path() / "plain"), old_content) << c.name;
        }
    }
}

unsigned mode_of(const fs::path& p)
{
    struct stat st{};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(AtomicReplace, AReplacedFileKeepsItsModeAndANewOneTakesTheGivenMode)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "kept";
    write_file(f, "old");
    for (const unsigned mode : {0600u, 0640u, 0604u, 0664u, 0400u, 0700u}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        ASSERT_EQ(chmod(f.c_str(), mode), 0);
        // Whatever mode a new file would get: the old file's mode wins.
        ASSERT_EQ(atomic_replace(f, "new", 3, FILE_MODE_SHARED), 1);
        EXPECT_EQ(mode_of(f), mode);
        ASSERT_EQ(atomic_replace(f, "new", 3, FILE_MODE_PRIVATE), 1);
        EXPECT_EQ(mode_of(f), mode);
        EXPECT_EQ(read_all(f), "new");
    }
    const mode_t mask = umask(022);
    const struct {
        const char* name;
        unsigned asked, got;
    } fresh[] = {{"private", FILE_MODE_PRIVATE, 0600}, {"shared", FILE_MODE_SHARED, 0644}};
    for (const auto& c : fresh) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(atomic_replace(dir.path() / c.name, "x", 1, c.asked), 1);
        EXPECT_EQ(mode_of(dir.path() / c.name), c.got);
    }
    umask(mask);
}

TEST(ReadFileBytes, LimitAndFailures)
{
    testsupport::temp_dir dir;
    const fs::path f = dir.path() / "f";
    write_file(f, "0123456789");
    std::string s = "stale";
    EXPECT_TRUE(read_file_bytes(f, &s, 4));
    EXPECT_EQ(s, "0123");
    EXPECT_TRUE(read_file_bytes(f, &s));
    EXPECT_EQ(s, "0123456789");
    EXPECT_FALSE(read_file_bytes(dir.path() / "missing", &s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(read_file_bytes(dir.path(), &s)) << "a folder is not a file";
}

struct sanitize_case {
    std::string in;
    std::string out;
};

TEST(SanitizeFileComponent, Table)
{
    const sanitize_case cases[] = {
        {"GW-PN 01", "GW-PN 01"},
        {"设备1", "设备1"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\nnl\x7F", "tab_here_nl_"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"/", "_"},
    };
    for (const auto& c : cases) {
        std::string got = sanitize_file_component(c.in);
        EXPECT_EQ(got, c.out) << '"' << c.in << '"';
        EXPECT_EQ(fs::path(got).filename().string(), got) << "not one component: " << got;
    }
}

struct within_case {
    const char* root;
    const char* path;
    bool inside;
};

TEST(PathWithin, Table)
{
    const within_case cases[] = {
        {"/data/dezavidadeze", "/data/dezavidadeze/a.dev", true},
        {"/data/dezavidadeze/", "/data/dezavidadeze/recv/x.bin", true},
        {"/data/dezavidadeze", "/data/dezavidadeze/recv/../a.dev", true},
        {"/data/dezavidadeze", "/data/dezavidadeze/../a.dev", false},
        {"/data/dezavidadeze", "/data/dezavidadeze", false},
        {"/data/dezavidadeze", "/data/dezavidadeze_other/a.dev", false},
        {"/data/dezavidadeze", "/data/dezavidadeze/./", false},
        {"/data/dezavidadeze", "/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_within(c.root, c.path), c.inside) << c.root << " / " << c.path;
    // Relative paths are taken from the current folder.
    EXPECT_TRUE(path_within(fs::current_path(), "x/y"));
    EXPECT_FALSE(path_within(fs::current_path(), "../x"));
}

TEST(Folders, ProgramFolderHoldsTheRunningTest)
{
    EXPECT_TRUE(fs::exists(program_folder() / "test_platform")) << program_folder();
}

TEST(Folders, DataFolderBesideTheProgramOrUnderXdg)
{
    testsupport::temp_dir dir;
    // Writable program folder: dezavidadeze beside it, created.
    fs::path prog = dir.path() / "bin";
    fs::create_directory(prog);
    EXPECT_EQ(data_folder_for(prog), prog / "dezavidadeze");
    EXPECT_TRUE(fs::is_directory(prog / "dezavidadeze"));

    // A program folder below a regular file can hold nothing, for root too.
    std::ofstream(dir.path() / "file") << "x";
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    std::string saved = old_xdg ? old_xdg : "";
    setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    set_program_name("quar_RWQ_monitor");
    EXPECT_EQ(data_folder_for(dir.path() / "file" / "bin"), dir.path() / "xdg" / "quar_RWQ_monitor" / "dezavidadeze");
    // An installed program keeps its data under XDG even where it could
    // write beside itself (root can write /usr/bin).
    const bool had = fs::exists("/usr/bin/dezavidadeze");
    for (const char* installed : {"/usr/bin", "/usr/local/bin", "/usr/bin/../bin/", "/bin", "/sbin"})
        EXPECT_EQ(data_folder_for(installed), dir.path() / "xdg" / "quar_RWQ_monitor" / "dezavidadeze") << installed;
    EXPECT_EQ(fs::exists("/usr/bin/dezavidadeze"), had);
    fs::create_directories(dir.path() / "usr" / "bin");
    EXPECT_EQ(data_folder_for(dir.path() / "usr" / "bin"), dir.path() / "usr" / "bin" / "dezavidadeze")
        << "only the system's own /usr";
    // Neither can be made: empty.
    setenv("XDG_DATA_HOME", (dir.path() / "file").c_str(), 1);
    EXPECT_EQ(data_folder_for(dir.path() / "file" / "bin"), fs::path());
    set_program_name("rovd_route");
    if (old_xdg)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // A folder handed down is made when missing; one that cannot be is none.
    EXPECT_EQ(data_folder_at(dir.path() / "over"), dir.path() / "over");
    EXPECT_TRUE(fs::is_directory(dir.path() / "over"));
    EXPECT_EQ(data_folder_at(dir.path() / "file" / "over"), fs::path());
    EXPECT_EQ(data_folder_at({}), fs::path());
    if (access(program_folder().c_str(), W_OK) == 0) {
        EXPECT_EQ(data_folder(), program_folder() / "dezavidadeze");
    }
}

} // namespace
