#pragma once

#include "MapComponent.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace kavrel {

// The contents of one map document (".ptm"): the view, the pushpin data sets and the route,
// stored as versioned JSON. Pushpins and data sets get ids that stay unique across the
// documents one component opens (each document starts numbering where the last stopped), so
// an id kept from a closed document is reported as gone instead of naming something else.
class MapDocument {
public:
    static constexpr int Version = 1;
    static constexpr int DefaultPinSymbol = 67;
    // Where a pushpin goes when no set is named.
    static inline const QString DefaultSetName = QStringLiteral("My Pushpins");

    struct Pushpin {
        int id = 0;
        QString name;
        MapLocation location;
        int symbol = 0; // 0: the data set's default symbol
        bool labelShown = false;
        bool highlighted = false;
        // Not kept in the file: the program says again whether a position is current.
        QString lastKnownCaption;
    };
    struct DataSet {
        int id = 0;
        QString name;
        int defaultSymbol = DefaultPinSymbol;
        bool isDefault = false;
        std::vector<Pushpin> pins;
    };
    struct Waypoint {
        QString name;
        MapLocation location;
    };
    struct View {
        double latitude = 0;
        double longitude = 0;
        double altitudeKm = 1000;
    };

    explicit MapDocument(int firstId = 1) : m_nextId(firstId) {}

    // Throws MapError when the text is not a document of a version we know.
    static MapDocument fromJson(const QByteArray &json, int firstId = 1);
    QByteArray toJson() const;

    View view;
    int newDocumentSetting = 0;

    int nextId() const { return m_nextId; }

    const std::vector<DataSet> &dataSets() const { return m_sets; }
    const DataSet &dataSetAt(int index) const;
    void deleteDataSetAt(int index);
    int addDataSet(const QString &name);
    DataSet &dataSet(int id);
    const DataSet &dataSet(int id) const;

    int addPushpin(const MapLocation &location, const QString &name);
    Pushpin &pushpin(int id);
    const Pushpin &pushpin(int id) const;
    // The set holding the pin.
    const DataSet &setOf(int pinId) const;
    void movePushpin(int pinId, int setId);
    void deletePushpin(int pinId);

    const std::vector<Waypoint> &route() const { return m_route; }
    bool routeCalculated() const { return m_routeCalculated; }
    void clearRoute();
    void addWaypoint(const MapLocation &location, const QString &name);
    // Numbered from 1.
    void setWaypointLocation(int number, const MapLocation &location);
    void calculateRoute();

private:
    std::pair<DataSet *, size_t> findPin(int id) const;

    std::vector<DataSet> m_sets;
    std::vector<Waypoint> m_route;
    bool m_routeCalculated = false;
    int m_nextId;
};

} // namespace kavrel
