// Where the platform lives and which agencies the shell remembers between runs: the read-only
// origin and root host, the two stored agency addresses, and the address rules built on them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "url/url.h"

namespace kelvaro::shell {

using url::Url;

// The platform's origin and its host text, fixed at start-up and only read afterwards.
struct Places {
  Url origin;
  std::string root;  // the origin's host text: lower case, no port, IPv6 in brackets
};

// The origin the environment asks for, if it is an http or https URL with a host.
// `raw` is the variable's bytes, or none when it is not set.
std::optional<Url> origin_from_environment(std::optional<std::string_view> raw);

// The built-in origin; stops the process if it does not parse.
Url default_origin();

// Places for the environment's origin, or for the built-in one when the environment gives none.
Places choose_places(std::optional<std::string_view> raw_origin);

// An address held in memory under its own lock and mirrored in a small file. The lock is held
// only while `get` copies or `set` compares and replaces; file work happens after it is released.
class StoredAddress {
 public:
  // Reads the file; a missing, unreadable or unusable file gives no value, and so does anything
  // but a small regular file (a folder, a pipe, a device). Never writes and never waits.
  static StoredAddress load(std::filesystem::path path);

  StoredAddress(std::filesystem::path path, std::optional<Url> value);
  // Moved only while it is not yet shared (on its way into the registry of states).
  StoredAddress(StoredAddress&& other) noexcept;
  StoredAddress& operator=(StoredAddress&&) = delete;

  std::optional<Url> get() const;
  // Changes the value; an effective change writes the file (or removes it for none). The value
  // in memory stands whatever the disk does: a file that cannot be written leaves a trace, and
  // the next set writes it again, the same value included.
  void set(std::optional<Url> value);
  // The same, file first: the value changes only once the file holds it, and otherwise stays
  // as it was while the error says why.
  framework::Status store(std::optional<Url> value);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  mutable std::mutex lock_;  // the value; never held while the disk works
  std::optional<Url> value_;
  std::mutex file_lock_;      // one change of the file at a time, in the order the values change
  bool file_behind_ = false;  // the file missed the latest value (under file_lock_)
};

// The main agency the application opens on (main-agency.txt).
struct MainAgency : StoredAddress {
  explicit MainAgency(StoredAddress stored) : StoredAddress(std::move(stored)) {}
};

// The agency whose panel a page last finished loading (signed-in.txt).
struct SignedIn : StoredAddress {
  explicit SignedIn(StoredAddress stored) : StoredAddress(std::move(stored)) {}
};

inline constexpr std::string_view kMainAgencyFile = "main-agency.txt";
inline constexpr std::string_view kSignedInFile = "signed-in.txt";
// A stored file longer than this holds no address, whatever it is.
inline constexpr std::size_t kStoredAddressLimit = 64 * 1024;

// The text without the Unicode white space at either end; trimming stops at an ill-formed
// UTF-8 sequence, which is kept.
std::string_view trim_white_space(std::string_view text);

// The address a stored file's bytes hold: valid UTF-8, trimmed of Unicode white space, parsed as
// an absolute http or https URL. Anything else gives none.
std::optional<Url> address_from_file_text(std::string_view bytes);

// The platform's sign-in page for the application: "/login/app" joined onto the origin.
Url sign_in_page(const Places& places);

// Where a window begins: the main agency, else the signed-in agency, else the sign-in page.
Url start_address(const std::optional<Url>& main_agency, const std::optional<Url>& signed_in,
                  const Places& places);

enum class Ownership { Own, Foreign };

// Whether an address belongs to the platform: the origin's scheme and the root host or one of
// its subdomains, whatever the port, path, query or fragment.
Ownership is_own(const Places& places, const Url& address);

}  // namespace kelvaro::shell
