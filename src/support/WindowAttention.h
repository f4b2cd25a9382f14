#pragma once

#include <functional>
#include <xcb/xcb.h>

namespace kavrel {

class XDisplay;

// The main window asks for the crew's eye for more than one reason at a time (a text that
// waits unseen, a running countdown); the window manager hears one steady request while any
// reason holds, and nothing more until none does.
class WindowAttention {
public:
    enum Reason { UnseenText = 1, Countdown = 2 };

    explicit WindowAttention(std::function<void(bool on)> apply) : m_apply(std::move(apply)) {}

    void want(Reason reason, bool on)
    {
        const bool before = m_reasons != 0;
        m_reasons = on ? (m_reasons | reason) : (m_reasons & ~reason);
        if ((m_reasons != 0) != before && m_apply)
            m_apply(m_reasons != 0);
    }
    bool on() const { return m_reasons != 0; }

private:
    std::function<void(bool)> m_apply;
    int m_reasons = 0;
};

// Sets or clears both of X's ways to ask for attention on `window`: the ICCCM urgency hint
// in WM_HINTS (the other hints are kept) and EWMH's _NET_WM_STATE_DEMANDS_ATTENTION, asked
// of the window manager. Window managers honour one or the other.
void setXWindowAttention(XDisplay &display, xcb_window_t window, bool on);

} // namespace kavrel
