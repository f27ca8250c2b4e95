// Sequence elements: the playing sequence's evaluated track tree drawn with the element's
// placement.
#include "frame/frame_render.h"
#include "room/layers.h"

void FrameRender_DrawSequenceElement(const ViewBounds&, const CLayer*,
                                     const CLayerSequenceElement*) {}
