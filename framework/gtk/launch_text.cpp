/*
 * Builds the Persian words of the question asked before another program opens an address. Each
 * embedded name or address is wrapped in a Unicode isolate closed by kPopIsolate, so the inserted
 * text keeps its own direction inside the right-to-left sentence.
 */
#include "framework/gtk/launch_text.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr std::string_view kLeftToRightIsolate = "\u2066";
constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopIsolate = "\u2069";

}  // namespace

std::string program_for(std::string_view scheme, std::string_view default_program) {
  if (scheme == "mailto") return "برنامهٔ ایمیل";
  if (scheme == "tel") return "برنامهٔ تلفن";
  if (scheme == "http" || scheme == "https") return "مرورگر";
  // Only the default program's name is isolated; the fixed words above are Persian throughout.
  std::string text = "برنامهٔ ";
  text += kFirstStrongIsolate;
  text += default_program;
  text += kPopIsolate;
  return text;
}

std::string open_question(std::string_view program, std::string_view address) {
  std::string text = "این صفحه می‌خواهد ";
  text += program;
  text += " را برای ";
  text += kLeftToRightIsolate;
  text += address;
  text += kPopIsolate;
  text += " باز کند.";
  return text;
}

}  // namespace kelvaro::framework::gtk
