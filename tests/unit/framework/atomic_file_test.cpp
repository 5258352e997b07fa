/*
 * Exercises write_file_atomically and remove_stale_temporaries against a scratch folder, with the
 * system's file calls replaced by recording wrappers. Calls::calls() hands the function a
 * FileCalls whose entries log each call's name into `made`, fail with a chosen errno when `fails`
 * says so, and otherwise forward to system_file_calls(). The tests then check the order of the
 * calls, the modes of the new file and folder, the error text of each failing step, and that no
 * temporary file is left behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/atomic_file.h"
#include "tests/unit/scratch_folder.h"

namespace fs = std::filesystem;
namespace fw = kelvaro::framework;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted so that comparisons do not depend on the order in which the directory is listed.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The system's calls, each one recorded in order and able to fail with the errno a test sets.
struct Calls {
  // Names of the calls in the order they were made, including any call that was refused.
  std::vector<std::string> made;
  // Decides by call name whether to fail that call; by default nothing fails.
  std::function<bool(const std::string& call)> fails = [](const std::string&) { return false; };
  // The errno left behind by a refused call.
  int error = ENOSPC;
  bool temporary_closes_on_exec = false;
  // File name held in the temporary pattern after the real call returned, later checked with
  // is_temporary_of.
  std::string temporary;

  // The returned lambdas capture this, so the Calls object must outlive every use of the
  // FileCalls.
  fw::FileCalls calls() {
    const fw::FileCalls& real = fw::system_file_calls();
    // Logs the call before deciding, so a failed step still shows in `made`; returns true when the
    // wrapper should return -1 with errno set.
    auto refuse = [this](const std::string& call) {
      made.push_back(call);
      if (!fails(call)) return false;
      errno = error;
      return true;
    };
    return {
        [this, refuse, &real](char* pattern) {
          if (refuse("make_temporary")) return -1;
          const int fd = real.make_temporary(pattern);
          // Read right after the real call returns, so it shows whether make_temporary itself
          // opens the descriptor close-on-exec.
          temporary_closes_on_exec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
          temporary = fs::path(pattern).filename();
          return fd;
        },
        [refuse, &real](int fd, const void* bytes, std::size_t size) -> ssize_t {
          if (refuse("write")) return -1;
          return real.write(fd, bytes, size);
        },
        [refuse, &real](int fd) { return refuse("sync") ? -1 : real.sync(fd); },
        [refuse, &real](const char* from, const char* to) {
          return refuse("rename") ? -1 : real.rename(from, to);
        },
    };
  }
};

class AtomicFile : public testing::Test {
 protected:
  fs::path target() const { return dir_ / "data" / "signed-in.txt"; }
  kelvaro::test_support::ScratchFolder dir_;
};

// A single write holds this short text; the first sync covers the temporary before it replaces the
// target and the second follows the rename. The data folder does not exist beforehand, so it must
// be created owner-only (0700), and the file must be 0600.
TEST_F(AtomicFile, WritesInAFreshPrivateFolderSyncingBeforeTheRenameAndTheFolderAfterIt) {
  Calls calls;
  ASSERT_TRUE(fw::write_file_atomically(target(), "https://acme.kelvaro.com/panel", calls.calls()));
  EXPECT_EQ(read(target()), "https://acme.kelvaro.com/panel");
  EXPECT_EQ(calls.made,
            (std::vector<std::string>{"make_temporary", "write", "sync", "rename", "sync"}));
  EXPECT_TRUE(calls.temporary_closes_on_exec);
  EXPECT_TRUE(fw::is_temporary_of(calls.temporary, "signed-in.txt")) << calls.temporary;
  EXPECT_EQ(fs::status(target().parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(target()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(target().parent_path()), std::vector<std::string>{"signed-in.txt"});
}

// Each case fails one step with its own errno. The message must begin with that step's wording and
// end in ': ' plus strerror of that errno. For write and sync only the prefix up to
// '.signed-in.txt.' is compared, because the temporary's name continues past it.
TEST_F(AtomicFile, AFailedStepSaysWhichAndWhyAndLeavesTheOldFileAndNoTemporary) {
  struct Case {
    std::string failing;
    int error;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"make_temporary", EDQUOT, "cannot create a temporary file for " + target().string()},
      {"write", ENOSPC, "cannot write " + (target().parent_path() / ".signed-in.txt.").string()},
      {"sync", EIO, "cannot flush " + (target().parent_path() / ".signed-in.txt.").string()},
      {"rename", EACCES, "cannot rename over " + target().string()},
  };
  // The old file exists before every case, so each case checks that it is kept intact rather than
  // recreated.
  fs::create_directories(target().parent_path());
  std::ofstream(target()) << "https://old.kelvaro.com/panel";
  for (const auto& [failing, error, said] : cases) {
    Calls calls;
    calls.error = error;
    // Captures the structured binding by reference; this is valid because the FileCalls is used
    // only within this iteration.
    calls.fails = [&](const std::string& call) { return call == failing; };
    const fw::Status status = fw::write_file_atomically(target(), "https://new.kelvaro.com/panel",
                                                        calls.calls());
    ASSERT_FALSE(status) << failing;
    EXPECT_TRUE(status.error().message.starts_with(said)) << status.error().message;
    EXPECT_TRUE(status.error().message.ends_with(std::string(": ") + std::strerror(error)))
        << status.error().message;
    EXPECT_EQ(read(target()), "https://old.kelvaro.com/panel") << failing;
    EXPECT_EQ(names_in(target().parent_path()), std::vector<std::string>{"signed-in.txt"})
        << failing;
  }
}

// Odd-numbered calls write at most 777 bytes and even-numbered calls fail with EINTR. The 10 000
// bytes therefore take 13 successful writes (12 x 777 = 9324, then 676) with 12 interruptions
// between them, and call 25 is the last. A writer that stopped on a short count or on EINTR would
// leave the file shorter.
TEST_F(AtomicFile, ShortAndInterruptedWritesGoOnUntilEverythingIsWritten) {
  const std::string content(10'000, 'x');
  fw::FileCalls calls = fw::system_file_calls();
  int call = 0;
  calls.write = [&](int fd, const void* bytes, std::size_t size) -> ssize_t {
    if (++call % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, bytes, std::min<std::size_t>(size, 777));
  };
  ASSERT_TRUE(fw::write_file_atomically(target(), content, calls));
  EXPECT_EQ(read(target()), content);
}

// A stale temporary is a leading dot, one of the named files, a dot and exactly six letters or
// digits. Each kept name misses one of these parts: a five-character suffix, an extra '.bak', no
// leading dot, a hyphen, or a file that is not named.
TEST_F(AtomicFile, OnlyTheTemporaryFilesOfTheNamedFilesAreRemovedAsStale) {
  const fs::path folder = dir_ / "data";
  fs::create_directories(folder);
  const std::vector<std::string> stale = {".signed-in.txt.Ab12Cd", ".main-agency.txt.ZZZZZZ",
                                          ".window-state.json.a1b2c3"};
  const std::vector<std::string> kept = {
      "signed-in.txt",         ".signed-in.txt.Ab12C",    ".signed-in.txt.Ab12Cd.bak",
      "signed-in.txt.Ab12Cd",  ".signed-in.txt.Ab-2Cd",   ".other.txt.Ab12Cd",
      ".signed-in.txt.folder", ".main-agency.txt.link00",
  };
  for (const auto& name : stale) std::ofstream(folder / name) << "https://half";
  for (const auto& name : kept) std::ofstream(folder / name) << "keep";
  // Replaced by a folder whose name fits the pattern; it must survive all the same.
  fs::remove(folder / ".signed-in.txt.folder");
  fs::create_directory(folder / ".signed-in.txt.folder");
  // A link of that name is no file of ours, and what it points to is not touched either.
  fs::remove(folder / ".main-agency.txt.link00");
  std::ofstream(dir_ / "elsewhere.txt") << "keep";
  fs::create_symlink(dir_ / "elsewhere.txt", folder / ".main-agency.txt.link00");

  fw::remove_stale_temporaries(folder, {"signed-in.txt", "main-agency.txt", ".window-state.json"});

  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_EQ(read(dir_ / "elsewhere.txt"), "keep");
  fw::remove_stale_temporaries(dir_ / "missing", {"signed-in.txt"});  // nothing to do, no harm
}

}  // namespace
