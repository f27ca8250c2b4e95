// The world markers: walls, slopes, one-way planks, moving platforms, the object that only takes
// part in tests through a parent, and death boxes. They have no behaviour of their own: the probes
// and the other objects find them by object index. Their one event is the PreCreate every object
// shares. The level controller's PreCreate sits here too, beside its other events' file, which
// the controller's own work owns.
#include "script_kit.h"

namespace tarnwick {

TARNWICK_PRE_CREATE(obj_moving_platform)
TARNWICK_PRE_CREATE(obj_block)
TARNWICK_PRE_CREATE(obj_wall)
TARNWICK_PRE_CREATE(obj_simi_solid)
TARNWICK_PRE_CREATE(obj_simi)
TARNWICK_PRE_CREATE(obj_death_box)
TARNWICK_PRE_CREATE(obj_controller)

}  // namespace tarnwick
