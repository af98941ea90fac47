/*
 * Checks PrivateFile::OpenOrCreate. It creates a file with mode 0600 whatever the umask, writes at
 * given offsets, and refuses live or dangling symlinks, FIFOs, directories, hard-linked files and
 * files of another owner. In every refused case the file that might have been written stays
 * intact.
 */
#include "platform/PrivateFile.h"

#include "harness/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PrivateFileTest : public ::testing::Test {
protected:
    vx::test::TempDir m_dir {"vx_privfile"};
};

TEST_F(PrivateFileTest, CreatesOwnerOnlyFileAndWritesAtOffsets)
{
    const std::string path = m_dir.File("log");
    // With umask 0, any extra permission bits requested at creation would show, so the 0600 check
    // proves the mode is set explicitly; the old mask is restored right after.
    const mode_t oldMask = umask(0);  // the mode must not depend on the umask
    PrivateFile file = PrivateFile::OpenOrCreate(path);
    umask(oldMask);
    ASSERT_TRUE(file.IsOpen());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    EXPECT_EQ(file.WriteAt(0, "abcdef", 6), 6);
    // Writing at offset 2 overwrites in place rather than appending, so the size stays 6 and the
    // content becomes abXYef.
    EXPECT_EQ(file.WriteAt(2, "XY", 2), 2);
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(size));
    EXPECT_EQ(size, 6u);
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "abXYef");
}

TEST_F(PrivateFileTest, RefusesSymlinksAndNonRegularFiles)
{
    const std::string target = m_dir.File("target");
    std::ofstream(target) << "precious";
    const std::string link = m_dir.File("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PrivateFile::OpenOrCreate(link).IsOpen());

    const std::string dangling = m_dir.File("dangling");
    ASSERT_EQ(symlink(m_dir.File("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(PrivateFile::OpenOrCreate(dangling).IsOpen());
    // Following the dangling link would have created its target, so the target's absence shows the
    // link itself was refused.
    EXPECT_FALSE(fs::exists(m_dir.File("nowhere")));

    const std::string fifo = m_dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(PrivateFile::OpenOrCreate(fifo).IsOpen());
    EXPECT_FALSE(PrivateFile::OpenOrCreate(m_dir.Path()).IsOpen());

    // A hard link planted at the log's name would write into its target.
    const std::string hardLink = m_dir.File("hardlink");
    ASSERT_EQ(::link(target.c_str(), hardLink.c_str()), 0);
    EXPECT_FALSE(PrivateFile::OpenOrCreate(hardLink).IsOpen());
    // Once the hard link exists, the original name also has two links, so it is refused as well.
    EXPECT_FALSE(PrivateFile::OpenOrCreate(target).IsOpen());

    std::ifstream in(target);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "precious");
}

TEST_F(PrivateFileTest, RefusesAFileOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the file to another user";
    const std::string path = m_dir.File("foreign");
    std::ofstream(path) << "x";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(PrivateFile::OpenOrCreate(path).IsOpen());
}

}  // namespace
