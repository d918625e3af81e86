#pragma once
// Where the engine sends a message meant for the user. The windows supply one; the engine never
// calls a window itself. Without a sink the engine logs the message and keeps it for the caller.
#include <string_view>

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Called on the thread that runs the engine.
    virtual void ShowMessage(std::string_view text) = 0;
};
