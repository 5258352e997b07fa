/*
 * Tests read_small_file, which returns a file's bytes only for a regular file of at most limit
 * bytes. A symbolic link is followed to its target. Everything else gives nullopt: too long,
 * missing, a folder, a pipe, a device, a link loop or an unreadable file. The fixture writes its
 * files inside a ScratchFolder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/small_file.h"
#include "tests/unit/scratch_folder.h"
#include "tests/unit/without_waiting.h"

namespace fs = std::filesystem;
using kelvaro::framework::read_small_file;
using kelvaro::test_support::without_waiting;

namespace {

class SmallFile : public testing::Test {
 protected:
  // The temporary ofstream is destroyed at the end of the statement, which flushes and closes it
  // before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  kelvaro::test_support::ScratchFolder dir_;
};

TEST_F(SmallFile, ReadsARegularFileUpToTheLimitAndFollowsALinkToOne) {
  const std::string file = write("address.txt", "https://acme.kelvaro.com/panel");
  // The content is exactly 30 bytes, so a file at the limit is accepted.
  EXPECT_EQ(read_small_file(file, 30), "https://acme.kelvaro.com/panel");
  EXPECT_EQ(read_small_file(write("empty.txt", ""), 30), "");
  fs::create_symlink(file, path("link.txt"));
  EXPECT_EQ(read_small_file(path("link.txt"), 64), "https://acme.kelvaro.com/panel");
}

TEST_F(SmallFile, AFileLongerThanTheLimitIsNone) {
  // 31 bytes against a limit of 30 is refused. The 1 MiB file checks a large overrun too.
  EXPECT_EQ(read_small_file(write("long.txt", std::string(31, 'a')), 30), std::nullopt);
  EXPECT_EQ(read_small_file(write("huge.txt", std::string(1 << 20, 'a')), 64 * 1024), std::nullopt);
}

TEST_F(SmallFile, AnythingButARegularFileIsNoneAndNeverWaits) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zeros"));
  fs::create_symlink(path("pipe"), path("link-to-pipe"));
  // A link to itself cannot be resolved, like the missing file.
  fs::create_symlink(path("loop"), path("loop"));
  for (const char* name : {"missing", "folder", "pipe", "zeros", "link-to-pipe", "loop"}) {
    const std::string file = path(name);
    // without_waiting wraps each call, so opening the pipe or reading /dev/zero must return rather
    // than block.
    EXPECT_EQ(without_waiting([&] { return read_small_file(file, 64 * 1024); }), std::nullopt)
        << name;
  }
}

TEST_F(SmallFile, AFileThatCannotBeReadIsNone) {
  // Write-only to everyone, root included: it opens but refuses to be read.
  EXPECT_EQ(read_small_file("/proc/self/clear_refs", 64 * 1024), std::nullopt);
  // Root bypasses permission bits, so the locked-file case runs only for other users.
  if (::geteuid() != 0) {
    const std::string file = write("locked.txt", "https://acme.kelvaro.com/panel");
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(read_small_file(file, 64 * 1024), std::nullopt);
  }
}

}  // namespace
