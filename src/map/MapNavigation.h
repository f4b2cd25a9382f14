#pragma once

#include "MapComponent.h"
#include "Records.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kavrel {

// The map document in the per-user folder (which ends in "/").
QString mapDocumentPath(const QString &perUserFolder);

// What the map logic needs of the window around it and of the settings.
struct MapHooks {
    // MAPS/UseMapPoint and GENERAL/UnitsKM as they are now.
    std::function<bool()> mapEnabled;
    std::function<bool()> unitsKM;
    // The Map menu and toolbar buttons 4-8.
    std::function<void(bool shown)> showCommands;
    // The toolbar's uniform button width, from its visible buttons.
    std::function<void()> fitToolbarButtons;
    std::function<void()> repaint;
    // The once-a-second update's "repaint the main window": what changed on screen. Qt
    // already paints every changed region by itself, so the program leaves this empty; a
    // forced paint of the whole window each second was most of its cost while idle.
    std::function<void()> showChanges;
    // Hourglass (true) or the default pointer, over the screen and over the map control.
    std::function<void(bool busy)> screenPointer;
    std::function<void(bool busy)> mapPointer;
    // The control visible and in front of the window's other regions.
    std::function<void()> showControl;
    // The control taken out of the window; the hook owns it from then on.
    std::function<void(MapComponent *control)> removeControl;
    std::function<void()> restoreFromMinimised;
    // The information dialog, modal, fitted to its text, without a beep.
    std::function<void(const QString &text)> info;
    // The layout with `sizeAll`: the map column follows `Map` and `mapReady`.
    std::function<void()> doSize;
    // The Follow Me check mark and button 5 follow `followMode`.
    std::function<void()> followChanged;
    // The R72 answers (its link is up); unset counts as yes.
    std::function<bool()> inContact;
    // Pops the map's context menu once the click has finished.
    std::function<void()> startContextMenuTimer;
};

// The map's hosting and the R72's position on it, without a window: the control's set-up
// and removal, the "My Location" pushpin, follow mode, Go To, zoom and the route to a
// clicked point. The component is reached only through MapComponent, so a recording fake
// stands in for it in tests.
class MapNavigation {
public:
    using Reporter = std::function<void(const QString &)>;
    static constexpr const char *MyLocation = "My Location";
    // The data set of the one pin Find Place puts, and how wide that view is.
    static constexpr const char *FoundPlace = "Found Place";
    static constexpr double FoundPlaceViewKm = 10;

    // `controlParent` receives the control the factory makes; `mapFile` is the document's path.
    MapNavigation(MapComponentFactory factory, QWidget *controlParent, const GpsFix &fix, QString mapFile,
                  Reporter report, MapHooks hooks);
    // The control's events are bound to this object.
    MapNavigation(const MapNavigation &) = delete;
    MapNavigation &operator=(const MapNavigation &) = delete;

    // Hosting and loading.
    void initMap();
    void initDS();
    void map_click(int button, int shift, int x, int y, bool &cancel);
    void Validate();
    // The main window's unload.
    void closeAtExit();

    // Position and navigation.
    void updateMap();
    void checkPushpin();
    void CalcPos(const MapLocation &location, double &latitude, double &longitude);
    static double ArcCos(double x);
    // The pushpin's symbol for the fix as it is.
    static int positionSymbol(bool valid, int heading);
    // GENERAL/UnitsKM changed: a ready map takes the units at once.
    void applyUnits();

    // Commands.
    void mnuMapCurrent_Click();
    void mnuMapFollow_Click();
    void mnuMapZoomIn_Click();
    void mnuMapZoomOut_Click();
    void mnuMapClickRoute_Click();
    void mnuMapClickUpdate_Click();
    void mnuMapClickClear_Click();
    // Find Place: the view 10 km across centred on the place, its pin there named `name`
    // (the last find's pin moves); follow mode ends, or the next fix would pull the view away.
    void showPlace(const QString &name, double latitude, double longitude);
    // Calculate Route to Here for a point: from the unit to it.
    void routeTo(double latitude, double longitude);

    MapComponent *Map = nullptr;
    bool mapReady = false;
    std::optional<MapComponent::DataSetId> myLocationSet;
    std::optional<MapComponent::PinId> positionPin;
    bool followMode = false;
    double clickLatitude = 0;
    double clickLongitude = 0;
    std::optional<MapComponent::DataSetId> foundPlaceSet;
    std::optional<MapComponent::PinId> foundPlacePin;

    const QString &mapFile() const { return m_mapFile; }
    // The unit's place in words, for those who cannot see the pushpin.
    QString positionDescription() const;

private:
    bool loadMap();
    void removeMap();
    void commonEnd();
    void guarded(const QString &routine, const std::function<void()> &step);
    void logged(const QString &prefix, const std::function<void()> &step);
    static void ignored(const std::function<void()> &step);
    bool hasPosition() const { return m_fix.latitude != 0 || m_fix.longitude != 0; }
    bool positionCurrent() const { return m_fix.valid && (!m_hooks.inContact || m_hooks.inContact()); }
    // The pushpin's label while its position is not current; empty while it is.
    QString lastKnownCaption() const;
    // Centres on `here` unless it is already within the middle half of the view.
    void bringIntoView(const MapLocation &here);
    MapLocation routePoint(double latitude, double longitude) const;
    // The found place's data set, made afresh (without the last session's) when it is gone.
    MapComponent::DataSetId foundPlaceDataSet();
    void call(const std::function<void()> &hook) const
    {
        if (hook)
            hook();
    }

    MapComponentFactory m_factory;
    QWidget *m_controlParent;
    const GpsFix &m_fix;
    QString m_mapFile;
    Reporter m_report;
    MapHooks m_hooks;
    // A map that has just come up shows the unit once its position is known.
    bool m_showUnit = false;
    // The unit's time of its last current fix; invalid before the first.
    QDateTime m_lastFixTime;
    // The control lives in its parent window and may outlive this object (a window closing
    // after it moves the focus out of the map): its events reach us only while this lives.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace kavrel
