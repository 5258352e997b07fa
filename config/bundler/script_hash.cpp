/*
 * Computes the quoted SHA-256 hash source of a script's exact bytes with GLib's checksum and
 * base64 routines. Both GLib allocations are released through unique_ptr deleters.
 */
#include "config/bundler/script_hash.h"

#include <glib.h>

#include <array>
#include <memory>

namespace kelvaro::bundler {
namespace {

struct ChecksumDeleter {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::string script_hash_source(std::string_view script_text) {
  const std::unique_ptr<GChecksum, ChecksumDeleter> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(script_text.data()),
                    static_cast<gssize>(script_text.size()));
  std::array<guint8, 32> digest{};
  gsize length = digest.size();
  // length goes in as the buffer's size and comes back as the digest's size, 32 bytes, whose
  // base64 form is 44 characters.
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  const std::unique_ptr<gchar, GFreeDeleter> base64(g_base64_encode(digest.data(), length));
  return "'sha256-" + std::string(base64.get()) + "'";
}

}  // namespace kelvaro::bundler
