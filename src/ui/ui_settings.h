#pragma once
// Fixed texts and addresses of the windows that are the program's own settings rather than
// anything the user chooses.
#include <string_view>

namespace ui_settings {

inline constexpr std::string_view kProductLine = "Kelvora Tablewright v5.3";
inline constexpr std::string_view kProductWebAddress = "https://www.kelvora.example/tablewright";
inline constexpr std::string_view kHelpPageAddress = "https://www.kelvora.example/tablewright/help";
inline constexpr std::string_view kSupportPageAddress =
    "https://www.kelvora.example/tablewright/support";
inline constexpr std::string_view kRightsHolder = "Kelvora Software";
inline constexpr std::string_view kRightsNoticeWord = "Copyright";
inline constexpr std::string_view kAboutRightsLine = "\u00a9 2026 Kelvora Software";

// Name of the single-instance lock.
inline constexpr std::string_view kInstanceName = "Tablewright";

}  // namespace ui_settings
