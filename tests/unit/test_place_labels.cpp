#include "Gazetteer.h"
#include "MapGeometry.h"
#include "PlaceFiles.h"
#include "PlaceLabelLayout.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kavrel;

namespace {

// Text a fixed 7 pixels a character, 18 high.
QSizeF measure(const QString &text, PlaceRank rank)
{
    return {7.0 * double(text.size()) + (rank == PlaceRank::Capital ? 8 : 4), 18};
}

// The view MapView shows: `altitudeKm` of ground over its height at the centre.
Viewport viewOf(double latitude, double longitude, double altitudeKm, QSize size)
{
    const double cosLat = std::cos(std::clamp(latitude, -geo::MaxLatitude, geo::MaxLatitude) * geo::Pi / 180);
    return {geo::project(latitude, longitude), altitudeKm / size.height() / (cosLat * geo::WorldWidthKm), size};
}

class PlaceLabels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        test::writePlaceFile(dir->filePath(QStringLiteral("places.kgaz")));
        gazetteer = new Gazetteer(dir->filePath(QStringLiteral("places.kgaz")));
    }
    static void TearDownTestSuite()
    {
        delete gazetteer;
        delete dir;
    }
    static QTemporaryDir *dir;
    static Gazetteer *gazetteer;
    PlaceLabelLayout layout{*gazetteer, measure};

    static QStringList names(const QList<PlaceLabel> &labels)
    {
        QStringList out;
        for (const PlaceLabel &l : labels)
            out << l.text;
        return out;
    }
};

QTemporaryDir *PlaceLabels::dir = nullptr;
Gazetteer *PlaceLabels::gazetteer = nullptr;

// What a view must hold whatever it shows: every label on the screen, on its place (on one
// of the world's copies), and no mark or text over another or over what is kept clear.
void expectSound(const Gazetteer &g, const Viewport &view, const QList<QRectF> &keepClear, const QList<PlaceLabel> &labels)
{
    const QRectF screen(QPointF(0, 0), QSizeF(view.size));
    QList<QRectF> boxes;
    for (const PlaceLabel &l : labels) {
        const Place p = g.place(l.place);
        EXPECT_EQ(l.text, p.name);
        EXPECT_TRUE(screen.contains(l.mark) && screen.contains(l.textBox)) << l.text.toStdString();
        EXPECT_FALSE(l.mark.intersects(l.textBox)) << l.text.toStdString();
        const QPointF pixel = view.toPixel(geo::project(p.latitude, p.longitude));
        const double worldPixels = 1 / view.unitsPerPixel;
        const double copies = (l.mark.center().x() - pixel.x()) / worldPixels;
        EXPECT_NEAR(copies, std::round(copies), 0.6 / worldPixels) << l.text.toStdString();
        EXPECT_NEAR(l.mark.center().y(), pixel.y(), 0.6) << l.text.toStdString();
        boxes << l.mark << l.textBox;
    }
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        for (qsizetype j = i + 1; j < boxes.size(); ++j)
            ASSERT_FALSE(boxes[i].intersects(boxes[j])) << labels[i / 2].text.toStdString() << " over "
                                                       << labels[j / 2].text.toStdString();
        for (const QRectF &clear : keepClear)
            ASSERT_FALSE(boxes[i].intersects(clear)) << labels[i / 2].text.toStdString();
    }
}

TEST_F(PlaceLabels, NeverOverlapEachOtherOrThePushpinInAnyView)
{
    std::mt19937 rng(4004);
    std::uniform_real_distribution<double> unit(0, 1);
    const QSize sizes[] = {{320, 240}, {800, 600}, {1366, 768}, {1920, 1080}};
    int shown = 0, crowded = 0;
    for (int round = 0; round < 300; ++round) {
        // Anywhere, and often where it is hard: the date line, near the poles, the crowded city.
        double lat = 170 * unit(rng) - 85, lon = 360 * unit(rng) - 180;
        switch (round % 4) {
        case 1: lon = 180 + 4 * (unit(rng) - 0.5); lat = -17 + 6 * (unit(rng) - 0.5); break;
        case 2: lat = (unit(rng) < 0.5 ? -1 : 1) * (80 + 5.05 * unit(rng)); break;
        case 3: lat = 48.85 + 0.2 * (unit(rng) - 0.5); lon = 2.35 + 0.3 * (unit(rng) - 0.5); break;
        default: break;
        }
        // From wider than the whole world to a street.
        const double altitudeKm = 0.05 * std::pow(40000 / 0.05, unit(rng));
        const QSize size = sizes[round % 4 == 0 ? 3 : rng() % 4];
        const Viewport view = viewOf(lat, lon, altitudeKm, size);
        // The pushpin with its label somewhere on the screen, the buttons, the credits.
        const QPointF pin(size.width() * unit(rng), size.height() * unit(rng));
        const QList<QRectF> keepClear = {QRectF(pin - QPointF(14, 31), QSizeF(28, 37)), QRectF(pin + QPointF(16, -12), QSizeF(90, 18)),
                                         QRectF(8, 8, 28, 60), QRectF(size.width() - 220, size.height() - 60, 220, 60)};
        SCOPED_TRACE(testing::Message() << "view " << round << " at " << lat << ", " << lon << ", " << altitudeKm << " km, "
                                        << size.width() << "x" << size.height());
        const QList<PlaceLabel> labels = layout.layout(view, keepClear);
        expectSound(*gazetteer, view, keepClear, labels);
        if (HasFatalFailure())
            return;
        shown += int(labels.size());
        crowded += labels.size() >= 20;
    }
    // The property means something only if the views hold names.
    EXPECT_GT(shown, 3000);
    EXPECT_GT(crowded, 40);
}

TEST_F(PlaceLabels, TheWorldViewNamesCapitalsAndLargeCitiesAndCloserViewsTheTowns)
{
    const QSize size(1920, 1080);
    const QList<PlaceLabel> world = layout.layout(viewOf(20, 0, 20000, size), {});
    const QStringList worldNames = names(world);
    for (const char *name : {"Paris", "Tokyo", "São Paulo"})
        EXPECT_TRUE(worldNames.contains(QString::fromUtf8(name))) << name;
    for (const PlaceLabel &l : world) {
        const Place p = gazetteer->place(l.place);
        EXPECT_TRUE(p.capital || p.population >= 100000) << l.text.toStdString();
    }
    // A capital is placed before a larger city that is not one.
    const qsizetype tokyo = worldNames.indexOf("Tokyo"), saoPaulo = worldNames.indexOf(QString::fromUtf8("São Paulo"));
    EXPECT_LT(tokyo, saoPaulo);
    EXPECT_EQ(world[tokyo].rank, PlaceRank::Capital);
    EXPECT_EQ(world[saoPaulo].rank, PlaceRank::Metropolis);
    // Small capitals too, where there is room: the Pacific's, across the date line.
    const QStringList pacific = names(layout.layout(viewOf(0, 180, 20000, size), {}));
    EXPECT_TRUE(pacific.contains("Suva") && pacific.contains("Apia")) << pacific.join(", ").toStdString();

    // Over the city its suburbs and small towns, Paris among them.
    const QList<PlaceLabel> city = layout.layout(viewOf(48.85, 2.35, 60, size), {});
    EXPECT_GT(city.size(), 30);
    EXPECT_TRUE(names(city).contains("Paris"));
    EXPECT_TRUE(std::any_of(city.begin(), city.end(), [](const PlaceLabel &l) { return l.rank == PlaceRank::Town; }));
}

TEST_F(PlaceLabels, PlacesOnBothSidesOfTheDateLineShowTogether)
{
    const Viewport view = viewOf(-16.7, 180, 100, QSize(1200, 800));
    const QList<PlaceLabel> labels = layout.layout(view, {});
    const QStringList shown = names(labels);
    ASSERT_TRUE(shown.contains("Taveuni") && shown.contains("Wainikoro")) << shown.join(", ").toStdString();
    const auto at = [&](const char *name) {
        return std::find_if(labels.begin(), labels.end(), [&](const PlaceLabel &l) { return l.text == QLatin1String(name); })->at;
    };
    // Taveuni (179.95 E) west of the middle, Wainikoro (179.98 W) east of it, a few pixels apart.
    EXPECT_LT(at("Taveuni").x(), 600);
    EXPECT_GT(at("Wainikoro").x(), 600);
    EXPECT_LT(at("Wainikoro").x() - at("Taveuni").x(), 100);
}

TEST_F(PlaceLabels, AWorldNarrowerThanTheScreenIsNamedOnEachCopy)
{
    // 40 000 km over 1080 pixels: the world is under 1100 pixels wide on a 3000-pixel screen.
    const Viewport view = viewOf(0, 0, 40000, QSize(3000, 1080));
    const QList<PlaceLabel> labels = layout.layout(view, {});
    QList<double> tokyo;
    for (const PlaceLabel &l : labels)
        if (l.text == "Tokyo")
            tokyo << l.at.x();
    ASSERT_GE(tokyo.size(), 2);
    EXPECT_NEAR(tokyo[1] - tokyo[0], 1 / view.unitsPerPixel, 1.0);
}

TEST_F(PlaceLabels, NoNamesWithoutPlacesOrRoom)
{
    const Gazetteer missing(dir->filePath(QStringLiteral("absent.kgaz")));
    EXPECT_TRUE(PlaceLabelLayout(missing, measure).layout(viewOf(48.85, 2.35, 60, QSize(800, 600)), {}).isEmpty());
    EXPECT_TRUE(layout.layout(viewOf(48.85, 2.35, 60, QSize(0, 0)), {}).isEmpty());
    // Everything kept clear: nothing fits.
    EXPECT_TRUE(layout.layout(viewOf(48.85, 2.35, 60, QSize(800, 600)), {QRectF(-10, -10, 820, 620)}).isEmpty());
    // A view with no scale at all.
    Viewport broken = viewOf(48.85, 2.35, 60, QSize(800, 600));
    broken.unitsPerPixel = std::nan("");
    EXPECT_TRUE(layout.layout(broken, {}).isEmpty());
}

} // namespace
