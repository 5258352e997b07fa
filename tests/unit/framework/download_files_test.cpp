/*
 * Tests the steps a download goes through on disk. ensure_folder creates the target folder, and
 * create_temporary makes a hidden file there that starts with '.' plus the wanted name and ends in
 * '.part'. move_to_free_name then moves that file to the name, or to the first free 'name (n).ext'
 * when the name is taken. The last argument caps the length of a file name, and each FileResult is
 * true on success, holding the path, or carries a nonzero error.
 */
#include "framework/gtk/download_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/unit/scratch_folder.h"

namespace kelvaro::framework::gtk {
namespace {

using test_support::ScratchFolder;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(DownloadFiles, ACompleteDownloadTakesTheFirstFreeNameAndLeavesTheOthersAlone) {
  ScratchFolder scratch;
  // Neither of the two nested folders exists yet, so ensure_folder must create both levels.
  const std::string folder = (scratch / "دانلودها" / "تازه").string();
  ASSERT_TRUE(ensure_folder(folder));
  write(std::filesystem::path(folder) / "قرارداد.pdf", "first");
  write(std::filesystem::path(folder) / "قرارداد (1).pdf", "second");

  const FileResult temporary = create_temporary(folder, "قرارداد.pdf", 255);
  ASSERT_TRUE(temporary);
  const std::string hidden = std::filesystem::path(temporary.path).filename().string();
  EXPECT_TRUE(hidden.starts_with(".قرارداد.pdf.") && hidden.ends_with(".part")) << hidden;
  write(temporary.path, "third");

  // Both the plain name and '(1)' are taken, so the first free name is '(2)', inserted before the
  // extension.
  const FileResult saved = move_to_free_name(temporary.path, folder, "قرارداد.pdf", 255);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved.path, folder + "/قرارداد (2).pdf");
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"قرارداد.pdf", "قرارداد (1).pdf", "قرارداد (2).pdf"}));
  EXPECT_EQ(read(std::filesystem::path(folder) / "قرارداد.pdf"), "first");
  EXPECT_EQ(read(std::filesystem::path(folder) / "قرارداد (1).pdf"), "second");
  EXPECT_EQ(read(saved.path), "third");
}

TEST(DownloadFiles, TemporaryNamesFitTheFileSystemAndNeverRepeat) {
  ScratchFolder scratch;
  const std::string folder = scratch.path().string();
  // A name of 300 characters exceeds the 255 allowed, so it must be shortened for the temporary to
  // fit.
  const std::string name(300, 'n');
  const FileResult one = create_temporary(folder, name, 255);
  const FileResult two = create_temporary(folder, name, 255);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.path, two.path);
  EXPECT_LE(std::filesystem::path(one.path).filename().string().size(), 255u);
}

TEST(DownloadFiles, AFolderThatCannotBeMadeIsReported) {
  ScratchFolder scratch;
  write(scratch / "taken", "a file where the folder should be");
  // A regular file in the way makes ensure_folder fail, as does any path beneath that file.
  EXPECT_FALSE(ensure_folder((scratch / "taken").string()));
  EXPECT_FALSE(ensure_folder((scratch / "taken" / "below").string()));
  // create_temporary does not create a missing folder; it reports a nonzero error instead.
  EXPECT_NE(create_temporary((scratch / "missing").string(), "x", 255).error, 0);
}

}  // namespace
}  // namespace kelvaro::framework::gtk
