#pragma once
// Opens a web page in the user's browser; failures are not reported.
#include <string_view>

namespace platform {
void OpenWebPage(std::string_view address);
}
