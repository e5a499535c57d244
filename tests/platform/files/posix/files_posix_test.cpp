// What only POSIX systems have: modes, the umask, the file-size limit,
// XDG's data home and the installed programs' /usr.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "tests/platform/files/replace_cases.h"
#include "tests/test_support.h"

const char* const files_test::RUNNING_TEST_PROGRAM = "test_platform";

namespace {

using namespace files_test;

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

TEST(AtomicReplace, FailureKeepsTheOldFileOnPosix)
{
    file_size_limit limit;
    std::vector<failure_case> cases = {
        {"write fails part-way (file-size limit)",
         [&](const fs::path& d) {
             fs::path f = d / "a.dev";
             write_file(f, FAILURE_OLD_CONTENT);
             limit.set(4096);
             return f;
         },
         [&](const fs::path&) { limit.restore(); }},
    };
    // Permission bits do not stop root.
    if (geteuid() == 0)
        std::cout << "[ note ] folder is read-only: not checked as root (write permission is not enforced)\n";
    else
        cases.push_back({"folder is read-only",
                         [&](const fs::path& d) {
                             fs::path f = d / "a.dev";
                             write_file(f, FAILURE_OLD_CONTENT);
                             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
                             return f;
                         },
                         nullptr});
    check_failures_keep_the_old_file(cases);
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

TEST(SanitizeFileComponent, DotsAreANameOnPosix)
{
    EXPECT_EQ(sanitize_file_component("..."), "...");
    EXPECT_EQ(sanitize_file_component("a:b"), "a:b");
    EXPECT_EQ(sanitize_file_component("CON"), "CON");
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
