// A writer-made skeleton with every section (bones of every transform mode, slots, the three
// constraints, skins with every attachment kind and linked meshes, events, and animations with
// every timeline kind), for the loader and fuzz tests.
#pragma once

#include "builder/skeleton.h"

namespace skeltest {

builder::SkeletonDef FullDef();

}  // namespace skeltest
