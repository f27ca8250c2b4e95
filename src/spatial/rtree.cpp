// The spatial library's one instantiation compiled on its own, so the template is checked even
// where no user includes it yet; users instantiate it with their own data.
#include "spatial/rtree.h"

template class RTree<void*, int32_t, float, 6, 2>;
