#pragma once

namespace kavrel {

// Ends a running screen saver and wakes the display once. Never fails toward its caller.
class ScreenSaver {
public:
    virtual ~ScreenSaver() = default;
    virtual void CancelScreenSaver() = 0;
};

} // namespace kavrel
