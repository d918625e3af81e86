#pragma once
// The engine's texts are UTF-8; the windows show them as QString.
#include <QString>
#include <string_view>

inline QString Qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
