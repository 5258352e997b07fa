// The bundle builder, run by the build: reads the page files and the font in the order given,
// checks and prepares each HTML page, compresses every file whole with Brotli and writes the
// tables as a C++ source file.
//
//   kelvaro_bundler --output FILE.cpp --window-icon ICON.png FILE...
//
// Each FILE is stored under "/" and its file name. A page that breaks the rules stops the
// build with a message naming the file.

#include <brotli/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/bundler/page_rules.h"
#include "config/bundler/script_hash.h"
#include "config/bundler/table_source.h"

namespace kelvaro::bundler {
namespace {

namespace fs = std::filesystem;

enum class Outcome { Written, Failed };

struct Arguments {
  fs::path output;
  fs::path window_icon;
  std::vector<fs::path> files;
};

void complain(const std::string& message) {
  std::fprintf(stderr, "kelvaro_bundler: %s\n", message.c_str());
}

std::optional<Arguments> read_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--output" || arg == "--window-icon") && i + 1 < argc)
      (arg == "--output" ? arguments.output : arguments.window_icon) = argv[++i];
    else if (arg.starts_with("--"))
      return std::nullopt;
    else
      arguments.files.emplace_back(arg);
  }
  if (arguments.output.empty() || arguments.window_icon.empty() || arguments.files.empty())
    return std::nullopt;
  return arguments;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> compress(std::string_view bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, out.data()))
    return std::nullopt;
  out.resize(size);
  return out;
}

// One file as the bundle stores it; a page is checked and given the nonce placeholder first.
std::optional<BundledFile> bundle_file(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    complain(path.string() + ": cannot be read");
    return std::nullopt;
  }
  BundledFile file{"/" + path.filename().string(), {}, std::nullopt};
  if (path.extension() == ".html") {
    auto stored = store_page(*bytes);
    if (const auto* fault = std::get_if<PageFault>(&stored)) {
      complain(path.string() + ":" + std::to_string(fault->line) + ": " + fault->reason);
      return std::nullopt;
    }
    auto& page = std::get<StoredPage>(stored);
    file.script_hash = script_hash_source(page.script_text);
    *bytes = std::move(page.text);
  }
  auto compressed = compress(*bytes);
  if (!compressed) {
    complain(path.string() + ": Brotli compression failed");
    return std::nullopt;
  }
  file.stored = std::move(*compressed);
  return file;
}

// Written beside the target and renamed over it, so a failed run leaves no half file.
Outcome write_atomically(const fs::path& path, const std::string& text) {
  const auto temporary = fs::path(path.string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return Outcome::Failed;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return error ? Outcome::Failed : Outcome::Written;
}

int run(int argc, char** argv) {
  const auto arguments = read_arguments(argc, argv);
  if (!arguments) {
    complain("usage: kelvaro_bundler --output FILE.cpp --window-icon ICON.png FILE...");
    return 2;
  }
  std::vector<BundledFile> files;
  for (const auto& path : arguments->files) {
    auto file = bundle_file(path);
    if (!file) return 1;
    for (const auto& earlier : files)
      if (earlier.key == file->key) {
        complain(path.string() + ": a second file under the key " + file->key);
        return 1;
      }
    files.push_back(std::move(*file));
  }
  const auto icon = read_file(arguments->window_icon);
  if (!icon) {
    complain(arguments->window_icon.string() + ": cannot be read");
    return 1;
  }
  const auto source = table_source(files, {icon->begin(), icon->end()});
  if (!source) {
    complain("no perfect hash spreads the keys");
    return 1;
  }
  if (write_atomically(arguments->output, *source) == Outcome::Failed) {
    complain(arguments->output.string() + ": cannot be written");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kelvaro::bundler

int main(int argc, char** argv) { return kelvaro::bundler::run(argc, argv); }
