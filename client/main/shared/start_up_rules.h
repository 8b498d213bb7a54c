// The main window's pages by number.
#pragma once

namespace olvex {

// Pages of the main window by number: 1 home, 2 scan, 3 configuration.
inline constexpr int kHomePage = 1;
inline constexpr int kScanPage = 2;
inline constexpr int kConfigurationPage = 3;
inline constexpr bool IsPageNumber(int page) {
    return page >= kHomePage && page <= kConfigurationPage;
}

}  // namespace olvex
