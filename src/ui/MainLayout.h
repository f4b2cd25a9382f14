#pragma once

#include <QRect>

namespace kavrel {

// Everything the main window's layout reads, in twips. The toolbar and status bar are the
// window's own bands; the measures are those of the area between them (so their heights
// here are 0 unless a caller lays out the whole client area).
struct LayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int toolbarTop = 0;
    int toolbarHeight = 0;
    int statusBarHeight = 0;
    int sendButtonWidth = 975;
    int quickButtonWidth = 0; // the Quick drop-down, left of Send
    int composeHeight = 735;
    int scrollBar = 255;   // S: the system's scroll-bar size
    int pixelX = 15;       // one pixel, in twips
    int pixelY = 15;
    bool mapReady = false; // a map document is open
    bool mapExists = false; // the map control exists (it may exist without a document)
    double barPosY = 915;
    double barPosY2 = 2550;
    double barPosX2 = 3870;
};

// Where each region goes, in twips (x, y, width, height). The bars are the three splitters.
struct LayoutResult {
    int ruleGrayY = 0;
    int ruleWhiteY = 0;
    int ruleWidth = 0;
    QRect messagesBar;
    QRect history;
    QRect compose;
    QRect quickButton;
    QRect sendButton;
    QRect statusBar; // the "Status" caption bar
    QRect statusList;
    QRect map;
    QRect eventLog;
    QRect lowerBar; // lower horizontal splitter
    QRect verticalBar; // vertical splitter
    QRect upperBar; // upper horizontal splitter
    int upperHeight = 0;
    int available = 0;
};

// `doSize`'s arithmetic: the regions from the client size, the splitter positions and the
// fixed measures. Sizes that would be negative become 0.
LayoutResult doSizeLayout(const LayoutInput &in);

// Round half to even into 32 bits, as the layout's integers are.
int layoutInt(double v);

} // namespace kavrel
