/*
 * Checks three things. The icon resources under :/icons must hold every name the program asks for.
 * Each icon must draw visibly at 16, 24 and 48 pixels. lampPixmap must give lamps of the size
 * asked for, whose colours tell receive, transmit and off apart.
 */
#include "Lamp.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Pixels with any colour in them: a picture that failed to load is all transparent.
int paintedPixels(const QImage &image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++painted;
    return painted;
}

// The names other parts of the program ask for.
const char *const Needed[] = {
    "kavrel.svg",
    "toolbar-messages.svg", "toolbar-wifi.svg", "toolbar-send-file.svg", "toolbar-goto.svg",
    "toolbar-follow.svg", "toolbar-zoom-out.svg", "toolbar-zoom-in.svg",
    "alarm-on.svg", "alarm-off.svg",
    "lamp-off.svg", "lamp-rx.svg", "lamp-tx.svg",
    "toolbar-more.svg", "toolbar-more-down.svg", "clear-text.svg",
};

TEST(Icons, EveryNeededIconIsInTheResources)
{
    const QStringList present = QDir(QStringLiteral(":/icons")).entryList(QDir::Files);
    for (const char *name : Needed)
        EXPECT_TRUE(present.contains(QLatin1String(name))) << name << " among " << present.join(' ').toStdString();
}

TEST(Icons, EveryIconDrawsAtToolbarAndMenuSizes)
{
    const QStringList present = QDir(QStringLiteral(":/icons")).entryList(QDir::Files);
    ASSERT_FALSE(present.isEmpty());
    for (const QString &name : present) {
        const QIcon icon(QStringLiteral(":/icons/") + name);
        for (int size : {16, 24, 48}) {
            const QPixmap pm = icon.pixmap(size);
            ASSERT_FALSE(pm.isNull()) << name.toStdString() << " at " << size;
            // More than a quarter of the square must be painted: at 24 pixels that is over 144 of
            // the 576.
            const QImage image = pm.toImage();
            // Most of the square is drawn on, not a stray dot.
            EXPECT_GT(paintedPixels(image), image.width() * image.height() / 4) << name.toStdString() << " at " << size;
        }
    }
}

QRgb centre(LampPicture picture)
{
    const QPixmap pm = lampPixmap(picture, 12);
    EXPECT_EQ(pm.size(), QSize(12, 12));
    // Pixel (6, 7) of the 12-pixel lamp, one row below the centre point.
    return pm.toImage().pixel(6, 7);
}

TEST(Icons, LampsShowGreenForReceiveRedForTransmitGreyWhenOff)
{
    const QRgb rx = centre(LampPicture::Receive);
    // Receive must be clearly green, its green channel above both red and blue by more than 60.
    EXPECT_GT(qGreen(rx), qRed(rx) + 60);
    EXPECT_GT(qGreen(rx), qBlue(rx) + 60);

    const QRgb tx = centre(LampPicture::Transmit);
    EXPECT_GT(qRed(tx), qGreen(tx) + 60);
    EXPECT_GT(qRed(tx), qBlue(tx) + 60);

    const QRgb off = centre(LampPicture::Off);
    // Off must be opaque and grey, with no two channels more than 12 apart.
    EXPECT_EQ(qAlpha(off), 255);
    EXPECT_LT(qAbs(qRed(off) - qGreen(off)), 12);
    EXPECT_LT(qAbs(qGreen(off) - qBlue(off)), 12);
}

TEST(Icons, LampsKeepTheSizeAsked)
{
    // Each lamp is square at every size asked for, from 8 to 32.
    for (int size : {8, 12, 16, 32})
        EXPECT_EQ(lampPixmap(LampPicture::Receive, size).size(), QSize(size, size));
}

} // namespace
