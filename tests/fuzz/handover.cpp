// The single-instance hand-over message as a running instance reads it from a socket: whatever
// it accepts, in either form, is encoded and read back unchanged.
#include "framework/gtk/instance_channel.h"
#include "tests/fuzz/fuzz_input.h"

namespace gtk = kelvaro::framework::gtk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto handover = gtk::decode_handover(kelvaro::fuzz::as_text(data, size));
  if (!handover) return 0;
  kelvaro::fuzz::require(gtk::decode_handover(gtk::encode_handover(*handover)) == handover,
                         "an accepted hand-over survives its journey");
  // The earlier form carries everything but the token.
  gtk::Handover without_token = *handover;
  without_token.activation_token.reset();
  kelvaro::fuzz::require(gtk::decode_handover(gtk::encode_handover(
                             *handover, gtk::HandoverForm::Earlier)) == without_token,
                         "an accepted hand-over survives its journey in the earlier form");
  return 0;
}
