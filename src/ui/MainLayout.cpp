/*
 * Turns the client size, the three stored splitter positions and the fixed twip measures into the
 * rectangle of every region of the main window. It uses only plain arithmetic on LayoutInput, so
 * it can be computed and checked without any widgets.
 */
#include "MainLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavrel {

int layoutInt(double v)
{
    // nearbyint follows the current rounding mode. Clamping to the int range keeps a huge value
    // from overflowing the cast.
    const double r = std::nearbyint(v);
    return static_cast<int>(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

LayoutResult doSizeLayout(const LayoutInput &in)
{
    constexpr int Gap = 60;
    constexpr int Caption = 300;
    LayoutResult r;
    const int S = in.scrollBar;
    // A negative client width is treated as 0 for the full-width regions.
    const int W = in.clientWidth > 0 ? in.clientWidth : 0;

    // The etched rule under the toolbar.
    r.ruleGrayY = in.toolbarTop + in.toolbarHeight;
    r.ruleWhiteY = r.ruleGrayY + in.pixelY;

    // Left column: the whole width without a map; otherwise the splitter, between the Send
    // button's minimum and the map's margin, the margin winning.
    int L;
    // Example: clientWidth 9000 and barPosX2 3870 with both buttons 975 wide. The floor is 2250
    // and the cap is 8700, so L stays 3870. Because the cap is applied after the floor, a narrow
    // client lets the cap win.
    if (!in.mapReady) {
        L = in.clientWidth;
    } else {
        L = layoutInt(in.barPosX2);
        if (in.sendButtonWidth + in.quickButtonWidth + 300 > L)
            L = in.sendButtonWidth + in.quickButtonWidth + 300;
        if (in.clientWidth - 300 < L)
            L = in.clientWidth - 300;
        if (L < 0)
            L = 0;
    }

    const int T = in.toolbarTop + in.toolbarHeight + Gap;
    const int historyTop = T + Caption;

    // A is the height left below the top bands. Example: clientHeight 8000 with no toolbar gives T
    // 60 and A 7940.
    const int A = in.statusBarHeight + T >= in.clientHeight ? 0 : in.clientHeight - (in.statusBarHeight + T);
    r.available = A;

    // Continuing the example: U = 7940 - 915 = 7025. That is under the cap of 7625 and over the
    // floor of 2115, so it stands. The floor is applied last, so it beats the cap.
    int U = layoutInt(A - in.barPosY);
    if (U > A - 315)
        U = A - 315;
    if (2 * S + (in.composeHeight + 870) > U)
        U = 2 * S + in.composeHeight + 870;
    r.upperHeight = U;

    // Continuing the example: M = 7025 - 2550 = 4475, between the floor of 1395 and the cap of
    // 6305. The history is then 4475 - 735 - 300 = 3440 high.
    int M = layoutInt(U - in.barPosY2);
    if (M > U - (S + 465))
        M = U - (S + 465);
    if (S + (in.composeHeight + 405) > M)
        M = S + in.composeHeight + 405;

    r.ruleWidth = W;

    const int historyHeight = M - in.composeHeight - Caption;
    const int composeWidth = L - in.sendButtonWidth - in.quickButtonWidth - 15;
    r.history = QRect(0, historyTop, L, historyHeight);
    r.compose = QRect(0, historyTop + historyHeight, composeWidth, in.composeHeight);
    r.quickButton = QRect(composeWidth, r.compose.y(), in.quickButtonWidth, in.composeHeight);
    r.sendButton = QRect(composeWidth + in.quickButtonWidth, r.compose.y(), in.sendButtonWidth, in.composeHeight);

    const int listTop = historyTop + historyHeight + in.composeHeight + Gap + Caption;
    // Clamped at 0. Otherwise U - M - 360, which barReleased reads back as BarPosY2.
    const int listHeight = std::max(0, U - historyHeight - in.composeHeight - Gap - 600);
    r.statusList = QRect(0, listTop, L, listHeight);

    if (in.mapExists) {
        const int mapWidth = W - (L + Gap);
        // Shifted one pixel left of the gap. A negative width becomes 0.
        r.map = QRect((L + Gap) - in.pixelX, T, mapWidth < 1 ? 0 : mapWidth, U);
    }

    r.verticalBar = QRect(L, T, Gap, U);
    r.lowerBar = QRect(0, listTop + listHeight, W, Gap);
    r.upperBar = QRect(0, r.compose.y() + in.composeHeight, L, Caption + Gap);

    r.messagesBar = QRect(0, T, L, Caption);
    r.statusBar = QRect(0, r.compose.y() + in.composeHeight + Gap, L, Caption);

    // Equals A - U - 60. barReleased reads this height back as BarPosY.
    const int logHeight = A - (U + Gap);
    r.eventLog = QRect(0, listTop + listHeight + Gap, W, logHeight <= 0 ? 0 : logHeight);
    return r;
}

} // namespace kavrel
