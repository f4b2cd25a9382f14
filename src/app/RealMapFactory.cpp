/*
 * Gives the map wiring a factory that makes each map component with createMapComponent under the
 * given parent.
 */
#include "MapView.h"
#include "MapWiring.h"

namespace kavrel {

MapComponentFactory realMapFactory()
{
    return [](QWidget *parent) { return createMapComponent(parent); };
}

} // namespace kavrel
