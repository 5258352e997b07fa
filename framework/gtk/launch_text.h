// The words of the question the framework asks before another program opens an address that a
// page asked for, in Persian.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::framework::gtk {

inline constexpr std::string_view kOpenTitle = "باز کردن در برنامهٔ دیگر";
inline constexpr std::string_view kOpenAllow = "باز کن";
inline constexpr std::string_view kOpenRefuse = "نه";

// The program that would open an address of the scheme: by its kind where it has a common one
// (mail, telephone, the browser), else by the name of the user's default program for it, isolated
// so a name in another script keeps its order.
std::string program_for(std::string_view scheme, std::string_view default_program);

// "This page wants to open PROGRAM for ADDRESS.", the whole address isolated as left-to-right text
// inside the right-to-left sentence.
std::string open_question(std::string_view program, std::string_view address);

}  // namespace kelvaro::framework::gtk
