#pragma once
// Fixed texts and addresses of the windows that are the program's own settings rather than
// anything the user chooses.
#include <string_view>

namespace ui_settings {

// The product's name, the caption of the program's message boxes.
inline constexpr std::string_view kProductName = "Kelvora Tablewright";
inline constexpr std::string_view kProductLine = "Kelvora Tablewright v5.3";
// The web addresses are build settings (CMake cache variables), empty unless the build names
// them; the About box and the Help menu leave out what has no address.
inline constexpr std::string_view kProductWebAddress = TABLEWRIGHT_PRODUCT_ADDRESS;
inline constexpr std::string_view kHelpPageAddress = TABLEWRIGHT_HELP_ADDRESS;
inline constexpr std::string_view kSupportPageAddress = TABLEWRIGHT_SUPPORT_ADDRESS;
inline constexpr std::string_view kRightsHolder = "Kelvora Software";
inline constexpr std::string_view kRightsNoticeWord = "Copyright";
// The year of the build ("Mmm dd yyyy"), for the About box's rights line.
inline constexpr std::string_view kBuildYear = std::string_view(__DATE__).substr(7);

// Name of the single-instance lock.
inline constexpr std::string_view kInstanceName = "Tablewright";

}  // namespace ui_settings
