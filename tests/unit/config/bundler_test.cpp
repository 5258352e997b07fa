// Runs the bundler as the build does, on small pages in a temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Creates a unique temporary directory and removes it with everything inside when it goes out of
// scope. mkdtemp replaces the XXXXXX in the pattern in place. If mkdtemp fails, path_ stays empty
// and the destructor removes nothing.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvaro-bundler-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // Copying is deleted so that two objects never remove the same directory.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const fs::path& path() const { return path_; }

  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the bundler reads it.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// The result of one bundler run: the exit status, or -1 when the pipe could not open or the
// process did not exit normally, plus its combined stdout and stderr.
struct Run {
  int exit_code;
  std::string output;
};

// Quotes every argument for the shell. KELVARO_BUNDLER is a string literal joined to the quotes at
// compile time. The output always goes to folder/out.cpp and the icon is read from
// folder/icon.png, so every test writes icon.png first.
Run run_bundler(const fs::path& folder, const std::vector<fs::path>& files) {
  std::string command = "'" KELVARO_BUNDLER "' --output '" + (folder / "out.cpp").string() +
                        "' --window-icon '" + (folder / "icon.png").string() + "'";
  for (const auto& file : files) command += " '" + file.string() + "'";
  command += " 2>&1";
  Run run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  // Reads until fread returns 0 at end of stream.
  while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    run.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string page(const std::string& body) {
  return "<!doctype html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<style>p{}</style>\n</head>\n"
         "<body>\n" +
         body + "\n</body>\n</html>\n";
}

TEST(Bundler, WritesTheTablesForGoodPages) {
  TemporaryFolder folder;
  folder.write("icon.png", "png");
  const auto good = folder.write("good.html", page("<script>\n  go();\n</script>"));
  const auto mark = folder.write("mark.svg", "<svg/>");
  const auto run = run_bundler(folder.path(), {good, mark});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::exists(folder.path() / "out.cpp"));
}

// Each case runs in its own folder, beside a valid page, so the failure is due only to the bad
// page. The bundler must exit with 1, report "<path>:<line>: <reason>" for that page and write no
// out.cpp.
TEST(Bundler, FailsNamingThePageThatBreaksTheRules) {
  const struct {
    std::string name;
    std::string body;
    std::string reason;
  } cases[] = {
      {"style-attribute.html", "<p style=\"color:red\">x</p>\n<script>go();</script>",
       ":7: a style attribute on <p>"},
      {"two-scripts.html", "<script>a();</script>\n<script>b();</script>",
       ":8: 2 inline script elements"},
      {"external.html", "<script src=\"x.js\"></script>", ":7: an external script"},
      {"handler.html", "<a onclick=\"go()\">x</a>\n<script>go();</script>",
       ":7: an inline event-handler attribute \"onclick\" on <a>"},
      {"bang-comment.html", "<!-- --!><script>b();</script> -->\n<script>go();</script>",
       ":7: a comment closed by \"--!>\""},
      {"nonce-in-script.html", "<script>go('__STYLE_NONCE__');</script>",
       ":7: the style-nonce placeholder __STYLE_NONCE__ inside the script"},
      {"cr.html", "<p>x</p>\r\n<script>go();</script>", ":7: a CR line end"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    folder.write("icon.png", "png");
    const auto good = folder.write("good.html", page("<script>go();</script>"));
    const auto bad = folder.write(c.name, page(c.body));
    const auto run = run_bundler(folder.path(), {good, bad});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_NE(run.output.find(bad.string() + c.reason), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder.path() / "out.cpp")) << c.name;
  }
}

// Files with the same name in different folders map to the same key /mark.svg. The error names the
// second file given.
TEST(Bundler, RefusesTwoFilesUnderOneKey) {
  TemporaryFolder folder;
  folder.write("icon.png", "png");
  fs::create_directory(folder.path() / "other");
  const auto first = folder.write("mark.svg", "<svg/>");
  const auto second = folder.write("other/mark.svg", "<svg/>");
  const auto run = run_bundler(folder.path(), {first, second});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find(second.string() + ": a second file under the key /mark.svg"),
            std::string::npos)
      << run.output;
}

}  // namespace
