// What brings a page web view back when its web process ends (a crash, the system ending it for
// its memory): the page again at once; while the process keeps ending, again after a pause; then
// the stopped page, which says so and waits for the user instead of trying again by itself.
#pragma once

#include <chrono>
#include <string_view>

#include "framework/webview.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;
using url::Url;

// Ends in a row that are met with the page again; the next one shows the stopped page.
inline constexpr unsigned kReloadsInARow = 2;
inline constexpr std::chrono::seconds kReloadPause{3};

// The local start page in its stopped form, offering the page that stopped again.
Url stopped_address(const Url& local_start, std::string_view page);

fw::Recovery recover_page(const Url& local_start, const fw::ProcessEndedEvent& ended);

}  // namespace kelvaro::shell
