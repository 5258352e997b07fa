/*
 * Checks how the shell picks its origin and root host, reads and writes the stored address file,
 * and judges addresses against that origin. The small helpers turn test literals into Url values
 * and build Places with the origin's host as the root, so they assume every literal parses.
 * choose_places gets optional environment text, and address_from_file_text gets raw bytes.
 * StoredAddress is run against a scratch folder, where tests delete the file, replace it with a
 * folder or block its folder, to see how load, set and store behave. The last group covers
 * sign_in_page, start_address and is_own.
 */
#include "src/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/unit/recorded_traces.h"
#include "tests/unit/scratch_folder.h"
#include "tests/unit/without_waiting.h"

namespace kelvaro::shell {
namespace {

namespace fs = std::filesystem;
using kelvaro::test_support::without_waiting;

// Every test address is a literal that must parse, so the parse result is unwrapped at once.
Url url_of(std::string_view text) { return Url::parse(text).value(); }

// Builds Places as choose_places would for a good origin: the parsed origin plus its host as root,
// so an origin with a port still gets the bare host as root.
Places places_for(std::string_view origin) {
  Url parsed = url_of(origin);
  std::string root = parsed.host().value();
  return Places{std::move(parsed), std::move(root)};
}

// Lets an optional Url be compared with an optional string in EXPECT_EQ; an empty input stays
// empty and does not become some href.
std::optional<std::string> href_of(const std::optional<Url>& address) {
  if (!address) return std::nullopt;
  return address->href();
}

// --- Origin -------------------------------------------------------------------------------

struct OriginCase {
  const char* what;
  // The environment value; nullopt means the variable is not set at all, which is a different case
  // from set to an empty string.
  std::optional<std::string> raw;
  // Expected origin as href() prints it, so a bare host gains a trailing slash.
  std::string origin;
  // Expected root: the origin's host, lowercased, with the brackets of an IPv6 host kept.
  std::string root;
};

// Every rejected value falls back to the same default origin. Only http or https text with a host
// is taken, and then wholly, keeping user, port, path, query and fragment while scheme and host
// are lowercased. Text that is not valid UTF-8 is refused even when it starts like a good address.
TEST(OriginChoice, TakesTheEnvironmentOnlyForAnHttpUrlWithAHost) {
  const OriginCase cases[] = {
      {"unset", std::nullopt, "https://kelvaro.com/", "kelvaro.com"},
      {"empty", "", "https://kelvaro.com/", "kelvaro.com"},
      {"no url", "kelvaro dev server", "https://kelvaro.com/", "kelvaro.com"},
      {"ftp", "ftp://files.kelvaro.test/", "https://kelvaro.com/", "kelvaro.com"},
      {"file", "file:///srv/kelvaro", "https://kelvaro.com/", "kelvaro.com"},
      {"not utf8", "http://localhost:3000/\xff", "https://kelvaro.com/", "kelvaro.com"},
      {"localhost", "http://localhost:3000", "http://localhost:3000/", "localhost"},
      {"upper case", "HTTPS://Staging.KELVARO.test", "https://staging.kelvaro.test/",
       "staging.kelvaro.test"},
      {"everything kept", "https://u:p@kelvaro.test:8443/base/x?q=1#top",
       "https://u:p@kelvaro.test:8443/base/x?q=1#top", "kelvaro.test"},
      {"ipv6", "http://[::1]:8080/", "http://[::1]:8080/", "[::1]"},
  };
  for (const OriginCase& c : cases) {
    // Turns the owned optional string into the optional view that choose_places takes, keeping
    // unset distinct from empty.
    const auto raw = c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt;
    const Places places = choose_places(raw);
    EXPECT_EQ(places.origin.href(), c.origin) << c.what;
    EXPECT_EQ(places.root, c.root) << c.what;
  }
}

// --- Stored file text -----------------------------------------------------------------------

struct FileTextCase {
  const char* what;
  std::string bytes;
  // The address the bytes should yield, as its href; nullopt where the text must be refused.
  std::optional<std::string> address;
};

// The text is trimmed of white space at both ends, non-ASCII spaces and line separators included,
// and only an http or https address is accepted. A byte-order mark is not white space: at the
// front the text is refused, at the end it stays and is percent-encoded into the path. Bytes that
// are not well-formed UTF-8 (a stray byte, an overlong form, a surrogate, a cut sequence) reject
// the whole text.
TEST(StoredFileText, ReadsOneTrimmedHttpAddress) {
  const std::string panel = "https://acme.kelvaro.com/panel";
  const FileTextCase cases[] = {
      {"plain", panel, panel},
      {"spaces", "  " + panel + "  ", panel},
      {"line end", panel + "\n", panel},
      {"windows line end", panel + "\r\n", panel},
      {"tab and vertical tab", "\t\v" + panel + "\f", panel},
      // White space beyond ASCII that the URL parser itself would not strip.
      {"no-break space", "\u00A0" + panel + "\u00A0", panel},
      {"next line", "\u0085" + panel + "\u0085", panel},
      {"line separator", "\u2028" + panel + "\u2029", panel},
      {"ideographic space", "\u3000" + panel + "\u3000\u202F\u205F", panel},
      {"capitals", "HTTPS://ACME.Kelvaro.COM/panel", panel},
      {"http", "http://localhost:3000/e/acme/panel", "http://localhost:3000/e/acme/panel"},
      {"byte-order mark", "\uFEFF" + panel, std::nullopt},
      {"trailing byte-order mark", panel + "\uFEFF", panel + "%EF%BB%BF"},
      {"zero width non-joiner is no space", "\u200C" + panel, std::nullopt},
      {"ftp", "ftp://kelvaro.com/panel", std::nullopt},
      {"javascript", "javascript:alert(1)", std::nullopt},
      {"relative", "/e/acme/panel", std::nullopt},
      {"empty", "", std::nullopt},
      {"only white space", " \r\n\u3000", std::nullopt},
      {"invalid byte", panel + "\xff", std::nullopt},
      {"overlong slash", "https://kelvaro.com\xC0\xAF", std::nullopt},
      {"surrogate", panel + "\xED\xA0\x80", std::nullopt},
      {"truncated sequence", panel + "\xE2\x80", std::nullopt},
  };
  for (const FileTextCase& c : cases) {
    EXPECT_EQ(href_of(address_from_file_text(c.bytes)), c.address) << c.what;
  }
}

// --- StoredAddress on disk ------------------------------------------------------------------

class StoredAddressFile : public testing::Test {
 protected:
  // The stored file sits one folder down, so tests can check whether load or set create that data
  // folder.
  fs::path file() const { return dir_ / "data" / "main-agency.txt"; }

  // Creates the folder first, then writes the bytes unchanged in binary mode, so line ends and
  // non-ASCII bytes reach the file as given.
  void write(std::string_view bytes) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  // Reads the whole file back byte for byte; nullopt means it could not be opened, as when it no
  // longer exists.
  std::optional<std::string> read() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Counts the entries in the data folder, so a test can see that a write left no temporary file
  // beside the stored one; the folder must exist or directory_iterator throws.
  std::size_t entries_in_folder() const {
    const auto entries = fs::directory_iterator(file().parent_path());
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }

  // Each test gets its own scratch folder, and everything the tests write lives under it.
  test_support::ScratchFolder dir_;
};

// Loading only reads: with no file the value is empty, and not even the data folder appears.
TEST_F(StoredAddressFile, MissingFileLoadsNoneAndCreatesNothing) {
  const StoredAddress stored = StoredAddress::load(file());
  EXPECT_EQ(stored.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file().parent_path()));
}

// Each target is made in turn and removed after; load, run inside without_waiting, must give no
// value for any of them, including a pipe with no writer and a link to an endless device.
TEST_F(StoredAddressFile, AnythingButASmallRegularFileLoadsNoneWithoutWaiting) {
  const std::string address = "https://acme.kelvaro.com/panel";
  fs::create_directories(file().parent_path());
  const auto make = std::map<std::string, std::function<void()>>{
      {"a folder", [&] { fs::create_directory(file()); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
      {"a link to endless zeros", [&] { fs::create_symlink("/dev/zero", file()); }},
      {"an address padded past the limit",
       [&] { write(address + std::string(kStoredAddressLimit - address.size() + 1, ' ')); }},
  };
  for (const auto& [what, made] : make) {
    // make is a std::map, so the targets are built in the alphabetical order of their keys, each
    // removed before the next.
    made();
    EXPECT_EQ(without_waiting([&] { return StoredAddress::load(file()).get(); }), std::nullopt)
        << what;
    // remove_all covers the folder as well as the file, the pipe and the link; on a link it
    // removes the link itself, not its target.
    fs::remove_all(file());
  }
  // Up to the limit, padding is only white space.
  write(address + std::string(kStoredAddressLimit - address.size(), ' '));
  // Exactly kStoredAddressLimit bytes is still accepted, so the limit is inclusive.
  EXPECT_EQ(href_of(StoredAddress::load(file()).get()), address);
}

// load never rewrites the file: the trimmed value is kept in memory while the spaces and the line
// end stay on disk.
TEST_F(StoredAddressFile, LoadingLeavesAPaddedFileAsItWas) {
  write("  https://acme.kelvaro.com/panel\n");
  const StoredAddress stored = StoredAddress::load(file());
  EXPECT_EQ(href_of(stored.get()), "https://acme.kelvaro.com/panel");
  EXPECT_EQ(read(), "  https://acme.kelvaro.com/panel\n");
}

// Setting a value equal to the loaded one writes nothing, so the file keeps its upper-case
// spelling even though the parsed values compare equal.
TEST_F(StoredAddressFile, SettingTheLoadedValueKeepsTheFilesCapitals) {
  write("HTTPS://ACME.KELVARO.COM/panel");
  StoredAddress stored = StoredAddress::load(file());
  stored.set(url_of("https://acme.kelvaro.com/panel"));
  EXPECT_EQ(read(), "HTTPS://ACME.KELVARO.COM/panel");
}

// The equality check is made against memory, not the disk: the file is gone, yet setting the same
// value leaves it missing.
TEST_F(StoredAddressFile, SettingTheSameValueDoesNotRewriteADeletedFile) {
  write("https://acme.kelvaro.com/panel");
  StoredAddress stored = StoredAddress::load(file());
  fs::remove(file());
  stored.set(url_of("https://acme.kelvaro.com/panel"));
  EXPECT_FALSE(fs::exists(file()));
}

// An unusable file loads as no value, so clearing to no value is no change and the file is not
// deleted.
TEST_F(StoredAddressFile, ClearingWhenEmptyLeavesAnUnusableFileAlone) {
  write("ftp://kelvaro.com/panel");
  StoredAddress stored = StoredAddress::load(file());
  ASSERT_EQ(stored.get(), std::nullopt);
  stored.set(std::nullopt);
  EXPECT_EQ(read(), "ftp://kelvaro.com/panel");
}

// The first write creates the missing folder and stores href() of the value, lowercased and
// without padding or a line end.
TEST_F(StoredAddressFile, FirstValueCreatesTheFolderAndWritesTheBareSerialisation) {
  StoredAddress stored = StoredAddress::load(file());
  stored.set(url_of("HTTPS://Acme.Kelvaro.com/panel"));
  EXPECT_EQ(read(), "https://acme.kelvaro.com/panel");
  EXPECT_EQ(href_of(stored.get()), "https://acme.kelvaro.com/panel");
}

// A change replaces the file with the new href and clearing deletes it; neither leaves a temporary
// file in the folder.
TEST_F(StoredAddressFile, ReplacingAndClearingMirrorEachChangeWithoutLeftovers) {
  write("https://acme.kelvaro.com/panel");
  StoredAddress stored = StoredAddress::load(file());

  stored.set(url_of("https://kelvaro.com/e/beta/panel"));
  EXPECT_EQ(read(), "https://kelvaro.com/e/beta/panel");
  EXPECT_EQ(entries_in_folder(), 1u);  // no temporary file stays behind

  stored.set(std::nullopt);
  EXPECT_EQ(stored.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  // After clearing, the folder itself stays, but it is empty.
  EXPECT_EQ(entries_in_folder(), 0u);
}

// set reports a failed write as one trace line and still takes the value in memory, unlike store.
// The line names the path, the failing step and the system error, then the start of a source
// location.
TEST_F(StoredAddressFile, AFailedWriteStillChangesTheValueInMemoryAndLeavesATrace) {
  // The folder's place is taken by a file, so neither the folder nor the file can be made.
  std::ofstream(dir_ / "data") << "not a folder";
  StoredAddress stored = StoredAddress::load(file());
  // Collects the trace lines written while it lives, so it must exist before the set.
  test_support::RecordedTraces traces;
  stored.set(url_of("https://acme.kelvaro.com/panel"));
  EXPECT_EQ(href_of(stored.get()), "https://acme.kelvaro.com/panel");
  ASSERT_EQ(traces.lines().size(), 1u);
  EXPECT_TRUE(traces.lines()[0].starts_with("storing " + file().string() +
                                            ": cannot create a temporary file for " +
                                            file().string() + ": Not a directory (src/places.cpp:"))
      << traces.lines()[0];
}

// A value that failed to reach the file does not count as stored, so a second set of the same
// value writes it once the blocking folder is gone.
TEST_F(StoredAddressFile, AValueTheFileMissedIsWrittenByTheNextSetEvenTheSameOne) {
  // A folder where the file goes: the write cannot put the file in its place.
  fs::create_directories(file() / "taken");
  // Built directly with no current value instead of loaded, so the first set counts as a change.
  StoredAddress stored(file(), std::nullopt);
  stored.set(url_of("https://acme.kelvaro.com/panel"));
  fs::remove_all(file());
  stored.set(url_of("https://acme.kelvaro.com/panel"));
  EXPECT_EQ(read(), "https://acme.kelvaro.com/panel");
}

// store, unlike set, returns a Status and keeps the old value in memory when the final rename
// fails; a later store that succeeds updates both memory and file. Storing no value deletes the
// file.
TEST_F(StoredAddressFile, StoringTakesAValueOnlyOnceTheFileHoldsIt) {
  write("https://old.kelvaro.com/panel");
  StoredAddress stored = StoredAddress::load(file());
  fs::remove(file());
  fs::create_directories(file() / "taken");
  const framework::Status refused = stored.store(url_of("https://acme.kelvaro.com/panel"));
  ASSERT_FALSE(refused);
  // The error names the rename step and the target path.
  EXPECT_TRUE(refused.error().message.starts_with("cannot rename over " + file().string()))
      << refused.error().message;
  EXPECT_EQ(href_of(stored.get()), "https://old.kelvaro.com/panel");

  // With the blocking folder gone, the same value now stores.
  fs::remove_all(file());
  EXPECT_TRUE(stored.store(url_of("https://acme.kelvaro.com/panel")));
  EXPECT_EQ(href_of(stored.get()), "https://acme.kelvaro.com/panel");
  EXPECT_EQ(read(), "https://acme.kelvaro.com/panel");
  EXPECT_TRUE(stored.store(std::nullopt));
  EXPECT_FALSE(fs::exists(file()));
}

// --- Address rules --------------------------------------------------------------------------

TEST(SignInPage, KeepsOnlyTheOriginsSchemeUserHostAndPort) {
  // sign_in_page keeps scheme, user info, host and port, and replaces path, query and fragment
  // with the fixed sign-in path.
  const std::pair<const char*, const char*> cases[] = {
      {"https://kelvaro.com", "https://kelvaro.com/login/app"},
      {"http://localhost:3000", "http://localhost:3000/login/app"},
      {"https://u:p@kelvaro.test:8443/base/x?q=1#top", "https://u:p@kelvaro.test:8443/login/app"},
  };
  for (const auto& [origin, page] : cases) {
    EXPECT_EQ(sign_in_page(places_for(origin)).href(), page) << origin;
  }
}

// The main agency wins, then the signed-in one, then the sign-in page built from places; stored
// values are not checked against the origin.
TEST(StartAddress, PrefersTheMainAgencyThenTheSignedInAgencyThenSignIn) {
  const Places places = places_for("https://kelvaro.com");
  const Url main = url_of("https://acme.kelvaro.com/panel");
  const Url signed_in = url_of("https://kelvaro.com/e/beta/panel");
  const Url foreign = url_of("http://agency.example/panel");

  EXPECT_EQ(start_address(main, signed_in, places), main);
  EXPECT_EQ(start_address(std::nullopt, signed_in, places), signed_in);
  EXPECT_EQ(start_address(std::nullopt, std::nullopt, places).href(),
            "https://kelvaro.com/login/app");
  // Stored values are taken as they are, also when they are not the platform's.
  EXPECT_EQ(start_address(foreign, signed_in, places), foreign);
}

// Own means the origin's scheme on the root host or any subdomain of it, whatever the port, user,
// path or query. Hosts that only contain or extend the root, other schemes, and blob or data
// addresses that merely carry the root host inside them are foreign.
TEST(IsOwn, RootHostAndSubdomainsOverTheOriginsSchemeOnly) {
  const Places https = places_for("https://kelvaro.com");
  const std::pair<const char*, Ownership> cases[] = {
      {"https://kelvaro.com/", Ownership::Own},
      {"https://acme.kelvaro.com/panel", Ownership::Own},
      {"https://a.b.kelvaro.com/", Ownership::Own},
      {"https://kelvaro.com:8443/x?q#f", Ownership::Own},
      {"https://user:pw@kelvaro.com/", Ownership::Own},
      {"https://evilkelvaro.com/", Ownership::Foreign},
      {"https://kelvaro.com.evil.test/", Ownership::Foreign},
      {"http://kelvaro.com/", Ownership::Foreign},
      {"wss://kelvaro.com/", Ownership::Foreign},
      {"blob:https://kelvaro.com/0b1c", Ownership::Foreign},
      {"data:text/html,kelvaro.com", Ownership::Foreign},
      {"about:blank", Ownership::Foreign},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(is_own(https, url_of(address)), expected) << address;
  }
}

// With an http localhost origin, localhost on any port and its subdomains are own, while the local
// pages' scheme is foreign.
TEST(IsOwn, LocalhostOriginAdmitsItsSubdomainsButNotTheLocalPages) {
  const Places localhost = places_for("http://localhost:3000");
  EXPECT_EQ(is_own(localhost, url_of("http://acme.localhost:3000/panel")), Ownership::Own);
  EXPECT_EQ(is_own(localhost, url_of("http://localhost:9999/")), Ownership::Own);
  // The local pages are served on a scheme of their own, never over http.
  EXPECT_EQ(is_own(localhost, url_of("app://local/index.html")), Ownership::Foreign);
}

}  // namespace
}  // namespace kelvaro::shell
