// Where a download goes and under which name: pure decisions, no file system and no engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::framework::gtk {

// The name a download gets when nothing names it, or nothing usable is left of its name.
inline constexpr std::string_view kUnnamedDownload = "download";

// The user's download folder: the XDG download folder when it is set to an absolute path other
// than the home folder itself (which the XDG user folders use to say "none"), else Downloads in
// the home folder.
std::string download_folder(std::optional<std::string_view> xdg_download, std::string_view home);

// The file name a Content-Disposition header gives (RFC 6266): its filename* parameter (RFC 8187,
// UTF-8 or ISO-8859-1) when it decodes, else its filename parameter; none when it names nothing.
// The name is returned as sent, not yet made safe.
std::optional<std::string> name_from_disposition(std::string_view header);

// The last segment of an address's path, percent-decoded; none when it is empty.
std::optional<std::string> name_from_address(std::string_view address);

// A name fit for a file in the download folder: valid UTF-8 (a broken sequence becomes "_"), no
// folder separator ("/" and "\" become "_"), no control or bidirectional-control character, no
// white space at either end and no leading dot, at most max_bytes bytes (cut at a character, the
// extension kept), and never empty. Letters of any script, U+200C among them, stay as they are.
std::string safe_file_name(std::string_view raw, std::size_t max_bytes);

// The first name of the first source that names something, made safe: the Content-Disposition
// header, the engine's suggestion (which carries a link's download attribute), then the address.
std::string download_file_name(std::optional<std::string_view> disposition,
                               std::string_view suggested, std::string_view address,
                               std::size_t max_bytes);

// The n-th name to try for a safe name: the name itself for 0, else "stem (n).ext" (".tar.gz" and
// the like count as one extension), the stem shortened so that the whole fits max_bytes.
std::string numbered_name(std::string_view name, unsigned n, std::size_t max_bytes);

}  // namespace kelvaro::framework::gtk
