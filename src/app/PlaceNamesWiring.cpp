/*
 * Keeps the place-names menu item, the saved setting and every map component in step. The
 * constructor loads the saved choice and wires the item. It then applies the gazetteer and the
 * choice to the current map, and to each control the map wiring makes later through controlMade.
 */
#include "PlaceNamesWiring.h"

#include "MainWindow.h"
#include "MapWiring.h"
#include "Settings.h"
#include "SettingsSchema.h"

#include <QAction>

namespace kavrel {

namespace {

const QString MenuItem = QStringLiteral("mnuMapPlaceNames");

} // namespace

PlaceNamesWiring::Hooks PlaceNamesWiring::programHooks(Settings &settings)
{
    Hooks h;
    h.savedShown = [&settings] { return readBool(settings, keys::PlaceNames); };
    h.saveShown = [&settings](bool shown) { writeSetting(settings, keys::PlaceNames, boolText(shown)); };
    return h;
}

PlaceNamesWiring::PlaceNamesWiring(MapWiring &map, const Gazetteer &places, Hooks hooks, QObject *parent)
    : QObject(parent), gazetteer(places), m_map(map), m_hooks(std::move(hooks))
{
    // Without a savedShown hook the names start shown, from m_shown's default.
    if (m_hooks.savedShown)
        m_shown = m_hooks.savedShown();
    if (QAction *item = m_map.window().menuItem(MenuItem)) {
        item->setCheckable(true);
        item->setChecked(m_shown);
        item->setEnabled(gazetteer.isAvailable());
        connect(item, &QAction::triggered, this, [this](bool checked) {
            setShown(checked);
            if (m_hooks.saveShown)
                m_hooks.saveShown(checked);
        });
    }
    connect(&m_map, &MapWiring::controlMade, this, [this](MapComponent *control) { apply(control); });
    apply(m_map.nav.Map);
}

void PlaceNamesWiring::setShown(bool shown)
{
    m_shown = shown;
    // The check mark is set again so that a call from code, not only a click, keeps the item true
    // to the state.
    if (QAction *item = m_map.window().menuItem(MenuItem))
        item->setChecked(shown);
    apply(m_map.nav.Map);
}

void PlaceNamesWiring::apply(MapComponent *control) const
{
    // nav.Map may be null before the map exists; later controls get the state through controlMade.
    if (!control)
        return;
    control->setGazetteer(&gazetteer);
    control->setPlaceNamesShown(m_shown);
}

} // namespace kavrel
