// The window-state file: whatever windows a text gives are written and read back unchanged.
#include "framework/gtk/window_state_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace gtk = kelvaro::framework::gtk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gtk::SavedWindows windows = gtk::parse_window_states(kelvaro::fuzz::as_text(data, size));
  kelvaro::fuzz::require(gtk::parse_window_states(gtk::serialise_window_states(windows)) == windows,
                         "saved windows read back unchanged");
  return 0;
}
