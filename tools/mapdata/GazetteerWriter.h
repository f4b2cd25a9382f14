#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Lays out the place-name file that Gazetteer maps (GazetteerFormat.h): the places in the
// order of their k-d tree, the tree, the country names and the sorted search keys.
namespace kavrel::gazetteer {

struct PlaceInput {
    QString name;
    QString asciiName; // made from the name when empty or not plain ASCII
    QByteArray country; // ISO 3166-1 alpha-2
    double latitude = 0, longitude = 0;
    quint32 population = 0;
    bool capital = false;
};

struct CountryInput {
    QByteArray code;
    QString name;
};

// The whole file; empty without places. A place whose country is not listed keeps its code,
// which then stands for the name.
QByteArray buildGazetteer(std::vector<PlaceInput> places, const std::vector<CountryInput> &countries);

} // namespace kavrel::gazetteer
