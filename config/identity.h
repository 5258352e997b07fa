// The program's identity and the platform's built-in hosts, kept in this one place so that the
// identifier, the default origin, the capabilities and the page texts can never disagree.
#pragma once

#include <array>
#include <string_view>

namespace kelvaro::config {

// The platform's root host; everything below that names the platform derives from it.
inline constexpr std::string_view kRootHost = "kelvaro.com";

// The built-in origin: the https scheme and the root host only.
inline constexpr std::string_view kDefaultOrigin = "https://kelvaro.com";

// The root host's labels in reverse order, then ".desktop": names the per-user folders.
inline constexpr std::string_view kIdentifier = "com.kelvaro.desktop";

inline constexpr std::string_view kProductName = "Kelvaro";
// The product name in Persian script: the mark's title, notification titles, the pages' name.
inline constexpr std::string_view kPersianProductName = "کلوارو";
inline constexpr std::string_view kMainBinaryName = "Kelvaro";
inline constexpr std::string_view kPackageName = "kelvaro-desktop";
inline constexpr std::string_view kVersion = "0.6.2";

// Where the start and offline page goes when it runs without the shell's page script: the root
// host's front page.
inline constexpr std::string_view kFallbackAddress = "https://kelvaro.com/";

// The platform's sign-in page for the application, joined onto the origin in use.
inline constexpr std::string_view kSignInPath = "/login/app";

// Hosts of the payment services the platform's pages lead to: a payment gateway, then a
// card-payment network. Their pages get no way-back button.
inline constexpr std::array<std::string_view, 2> kPaymentGateways = {"pay.sepanta-gateway.ir",
                                                                     "card.sepanta-network.ir"};

// The texts above that spell the root host out must agree with it.
static_assert(kDefaultOrigin.substr(0, 8) == "https://" && kDefaultOrigin.substr(8) == kRootHost);
static_assert(kFallbackAddress.substr(0, kDefaultOrigin.size()) == kDefaultOrigin &&
              kFallbackAddress.substr(kDefaultOrigin.size()) == "/");
static_assert(kIdentifier.size() == 19 && kIdentifier.ends_with(".desktop"));

}  // namespace kelvaro::config
