#include "MapWiring.h"

namespace kavrel {

// The component is linked in by the map view; until then there is none to make.
MapComponentFactory realMapFactory()
{
    return [](QWidget *) -> MapComponent * { return nullptr; };
}

} // namespace kavrel
