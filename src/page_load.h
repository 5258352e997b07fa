// Page loads of a page web view: the title bar's loading line, and the agency the user is
// signed in to, which follows the agency panel pages that finish loading.
#pragma once

#include <string_view>

#include "framework/app.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// What a finished page inside an agency's panel says about signing in, from the rest of its
// path after the panel's path ("" or "/...").
//   InsidePanel: the user works in the panel, so is signed in to that agency;
//   SignInPage: the agency's own sign-in page ("/login" with any trailing '/');
//   Neither: a page of the panel's sign-in machinery that says nothing.
enum class PanelPage { InsidePanel, SignInPage, Neither };
PanelPage classify_panel_page(std::string_view rest);

// The page-load hook of every page web view.
void on_page_load(fw::App& app, const fw::PageLoadEvent& event);

}  // namespace kelvaro::shell
