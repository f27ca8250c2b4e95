// Event dispatch: performing an object event on an instance (with its filters, the recursion
// guard and the running-event markers), the per-(type, subtype) lists of objects that have an
// event, the collision pair list, and the direct forms of event_inherited and
// show_debug_message for compiled code.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value.h"

struct CInstance;
class CObjectGM;

// Event types.
enum EventType : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRECREATE = 14,
};
// Step subtypes.
enum StepEventSubtype : int32_t {
  EVENT_STEP_NORMAL = 0,
  EVENT_STEP_BEGIN = 1,
  EVENT_STEP_END = 2,
  EVENT_STEP_SUBTYPE_COUNT
};
// Draw subtypes, in the numbering the game data's event lists use.
enum DrawEventSubtype : int32_t {
  EVENT_DRAW_NORMAL = 0,
  EVENT_DRAW_GUI = 64,
  EVENT_DRAW_RESIZE = 65,  // the window's size changed
  EVENT_DRAW_BEGIN = 72,
  EVENT_DRAW_END = 73,
  EVENT_DRAW_GUI_BEGIN = 74,
  EVENT_DRAW_GUI_END = 75,
  EVENT_DRAW_PRE = 76,
  EVENT_DRAW_POST = 77,
  EVENT_DRAW_SUBTYPE_COUNT  // one past the last
};
// Other subtypes the host raises.
constexpr int32_t EVENT_OTHER_OUTSIDE = 0;
constexpr int32_t EVENT_OTHER_BOUNDARY = 1;
constexpr int32_t EVENT_OTHER_GAME_START = 2;
constexpr int32_t EVENT_OTHER_GAME_END = 3;
constexpr int32_t EVENT_OTHER_ROOM_START = 4;
constexpr int32_t EVENT_OTHER_ROOM_END = 5;
constexpr int32_t EVENT_OTHER_ANIMATION_END = 7;
constexpr int32_t EVENT_OTHER_END_OF_PATH = 8;
// A skeleton was posed (its bones may be changed before the world transforms), and a skeleton
// animation's event key was crossed (event_data holds its map).
constexpr int32_t EVENT_OTHER_ANIMATION_UPDATE = 58;
constexpr int32_t EVENT_OTHER_ANIMATION_EVENT = 59;
constexpr int32_t EVENT_OTHER_OUTSIDE_VIEW0 = 40;
constexpr int32_t EVENT_OTHER_BOUNDARY_VIEW0 = 50;

// Nested PerformEvent calls allowed; the next one is refused with a runtime error.
constexpr int32_t EVENT_MAX_DEPTH = 32;

// Performs (type, subtype) of self's object on self; a script exception that reaches it is the
// unhandled-exception report. Nothing for a null self.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Performs the event on every live instance of the current room (only while no room change is
// pending).
void Event_PerformAll(int32_t type, int32_t subtype);
// The filter: no room, Clean Up while an error is pending, and events a pending room change
// drops, are not performed.
void Event_PerformFiltered(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                           int32_t subtype);
// The lookup in the object's event map and the run, under the recursion guard and markers.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t subtype);
// PerformEvent calls in progress.
int32_t Event_Depth();

// event_inherited: the running event of the running object's parent.
void Event_Inherited(CInstance* self, CInstance* other);
// show_debug_message: the value's text on the game-output console in pieces of 1023
// characters, and to the debugger's output in version-2 data.
void Debug_ShowMessage(const RValue& value);
// The debugger link's output (message kind, text); null for none.
void Debug_SetOutputHook(void (*output)(int32_t kind, const char* text));
// Queues a text for the debugger link's output (nothing without one); the text is data.
void Debug_OutputMessage(int32_t kind, const char* text);
// Debug_OutputMessage only with version-2 data whose header does not turn
// debugging off.
void Debug_AddOutputMessage(int32_t kind, const char* text);

// Object event lists: for each (type, subtype) the objects, in increasing index, that have the
// event themselves or through their parents.
void ObjectLists_Rebuild();
void ObjectLists_RebuildType(int32_t type, int32_t highestSubtype);
void ObjectLists_RebuildCollisionPairs();
void ObjectLists_Free();
// The list of (type, subtype); empty outside types 0 to 14 and subtypes 0 to 255.
const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype);

struct CollisionPair {
  int32_t first = -1;
  int32_t second = -1;
  CObjectGM* firstDef = nullptr;
  CObjectGM* secondDef = nullptr;
  int32_t flag = 1;
};
const std::vector<CollisionPair>& ObjectLists_CollisionPairs();

// Installs the runtime's hooks over instances, object names and time-line names (each pass).
void Events_InstallServices();
// Shut-down: the object event lists, then the object, time-line and sprite tables.
void Events_FreeAll();
// Depth, debugger output hook and lists back to the process start (tests, restart).
void Events_Reset();
