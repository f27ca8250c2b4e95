// Cameras: a camera turns a rectangle of the room into the view and projection matrices that
// drawing uses, follows a target, and runs optional update, begin and end scripts. One manager
// owns every camera in a table indexed by camera id, knows the camera being drawn (the active
// one) and keeps quick slots for the default camera and the current room's eight view cameras.
//
// Matrices are 16 floats, row-major, used with row vectors (p x M), as the renderer's are.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/value.h"

class CCamera;
class IBuffer;
struct CInstance;
struct CView;

// The collectable through which the collector reaches a camera's script values (object type 7).
// Invariant: while attached it is a collector root and `camera` is alive; detached (`camera`
// null) it marks nothing and nothing refers to it, so a collection frees it.
struct Camera_GCProxy : KZObjectBase {
  explicit Camera_GCProxy(CCamera* owner);
  // Base mark; when the proxy was marked now, the camera's three script values too.
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  CCamera* camera;
};

class CCamera {
 public:
  // Identity matrices, an empty view at (0, 0), no target, no scripts, 2D.
  CCamera();
  // Destroy, then gone.
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  // Detaches the proxy and lets go of the three script values (they become -1).
  void Destroy();

  // Store one matrix; the products, the inverses and the 2D flag follow.
  void SetProjMat(const float m[16]);
  void SetViewMat(const float m[16]);
  void GetProjMat(float out[16]) const;
  void GetViewMat(float out[16]) const;
  void GetViewProjMat(float out[16]) const;
  void GetInvViewProjMat(float out[16]) const;
  void GetInvViewMat(float out[16]) const;
  const float* ProjMat() const { return projMat_; }
  const float* ViewMat() const { return viewMat_; }
  const float* InvViewProjMat() const { return invViewProjMat_; }
  const float* ViewProjMat() const { return viewProjMat_; }

  int32_t GetId() const { return id; }
  bool Is2D() const { return is2D_; }
  bool IsViewDirty() const { return viewDirty; }
  bool HasPerspective() const { return projMat_[11] != 0.0f; }

  // Builds view and projection around a centre (orthographic: eye 16000 units away; the
  // perspective one shows exactly viewWidth units across the plane z = 0); the view is clean.
  void BuildOrthoViewMatrix(float cx, float cy);
  void BuildPerspectiveViewMatrix(float cx, float cy);
  // Around the view rectangle's centre, perspective when the projection has a perspective term.
  void RebuildViewMatrix();
  // Makes the camera current for drawing: rebuilt when dirty, the renderer's view bounds from
  // the matrices, then its view and (y-negated) projection handed to the renderer.
  void Apply();
  // The step's update: the update script when there is one, else following the target; the
  // matrices are rebuilt when the view moved or was marked dirty.
  void Update();
  // Runs a script value (script index or method) with the manager's script instance as self;
  // false for none (-1). event_object reads the camera's id meanwhile.
  bool RunScript(const RValue& script);
  bool RunBeginScript() { return RunScript(beginScript); }
  bool RunEndScript() { return RunScript(endScript); }
  // Store a script: a number or a method, else the runtime error "<who> :: invalid script
  // reference" and nothing changes. The first method makes the proxy.
  bool SetBeginScript(const RValue& script, const char* who = "camera_set_begin_script");
  bool SetEndScript(const RValue& script, const char* who = "camera_set_end_script");
  bool SetUpdateScript(const RValue& script, const char* who = "camera_set_update_script");
  const RValue& BeginScript() const { return beginScript; }
  const RValue& EndScript() const { return endScript; }
  const RValue& UpdateScript() const { return updateScript; }
  Camera_GCProxy* Proxy() const { return proxy_; }

  // The six matrices and the view rectangle and angle of another camera.
  void CopyState(const CCamera& other);

  // One saved record (id, matrices, fields, script numbers with -1 for a method, flags);
  // LoadState takes everything as stored and is false when the record is cut short.
  bool SaveState(IBuffer& buffer) const;
  bool LoadState(IBuffer& buffer);

  // The view rectangle in room units; writing these directly does not mark the view dirty
  // (the frame drawing fits cameras to surfaces that way). Set viewDirty to rebuild.
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float speedX = 0, speedY = 0;    // largest move per update while following; < 0 unlimited
  float borderX = 0, borderY = 0;  // how near the target may come to an edge
  float angle = 0;                 // degrees
  int32_t target = -1;             // object index, or instance id from 100000; < 0 none
  int32_t id = -1;                 // slot in the manager's table
  bool viewDirty = false;          // the rectangle changed since the matrices were built
  bool roomCopy = false;           // a room start's copy of a stored room's view camera
  bool keepWithRoom = false;       // a room copy of a persistent room: survives the room's end

 private:
  bool StoreScript(RValue& slot, const RValue& script, const char* who);
  void SetMatrices(const float view[16], const float projection[16]);
  void Recompute();

  Camera_GCProxy* proxy_ = nullptr;
  RValue beginScript, endScript, updateScript;  // real -1, a script index, or a method
  float projMat_[16], viewMat_[16], viewProjMat_[16];
  float invProjMat_[16], invViewMat_[16], invViewProjMat_[16];
  bool is2D_ = true;
};

class CCameraManager {
 public:
  CCameraManager();
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // A new camera in the first free slot at or after the first search slot (the table doubles
  // when none is free); its id is the slot.
  CCamera* CreateCamera();
  // Puts a camera at a slot (-1: as CreateCamera), destroying one already there and growing
  // the table (to twice its length, or slot + 16). False for a slot below -1: the caller keeps
  // the camera.
  bool InsertCamera(CCamera* camera, int32_t slot);
  int32_t FindSlot(int32_t id);
  // The camera with an id (last found, then the quick slots, then the table), or null.
  CCamera* GetCamera(int32_t id);
  CCamera* GetActiveCamera() const { return active_; }
  void SetActiveCamera(int32_t id) { active_ = GetCamera(id); }
  void DestroyCamera(int32_t id);
  // Every camera destroyed, no active camera, no script instance, every quick slot empty.
  void DestroyAll();
  // Quick slot 0: the default camera; 1..8: the current room's view cameras (nothing without a
  // current room).
  void RefreshViewCameras();

  // Room loading: a camera made from a view record (its rectangle, borders, speeds and followed
  // object); the record takes its id, which is returned.
  int32_t CreateForRoomView(CView& view);
  // Room start: a copy of a camera (scripts stored again, marked as a room copy); null when the
  // id names no camera.
  CCamera* CloneCamera(int32_t id);
  // Room start: the script instance made when missing, then the quick slots.
  void PrepareForRoom();
  // Room end: the script instance goes, room copies not kept with their room are destroyed, and
  // the quick slots are emptied.
  void FreeRoomCameras();

  // The table as saved games hold it. LoadState destroys every camera first; it fails (false)
  // on a count or record the bytes left cannot hold, or on an id outside the saved table.
  bool SaveState(IBuffer& buffer) const;
  bool LoadState(IBuffer& buffer);

  int32_t TableLength() const { return static_cast<int32_t>(cameras_.size()); }
  int32_t& FirstSearchSlot() { return firstSearchSlot_; }
  CInstance* ScriptInstance() const { return scriptInstance_; }
  CCamera* QuickSlot(int32_t k) const { return k >= 0 && k < 9 ? quick_[k] : nullptr; }

 private:
  void FreeScriptInstance();
  void Forget(const CCamera* camera);

  CCamera* active_ = nullptr;
  CInstance* scriptInstance_ = nullptr;  // self and other of camera scripts (internal object)
  std::vector<CCamera*> cameras_;        // by id; null slots are free; starts with one slot
  CCamera* quick_[9] = {};               // [0] the default camera, [1 + i] view i's camera
  int32_t firstSearchSlot_ = 0;          // new cameras come at or after it
  int32_t lastFound_ = -1;               // slot of the camera last found by id
};

// The one manager.
CCameraManager& Camera_Manager();
// Id of the renderer's default camera (-1 none); the frame drawing makes it at load.
int32_t& Camera_DefaultId();

// The start of a data load: every camera destroyed, the search slot and the default id reset.
void Camera_BeginLoad();
// Installs the cameras into rooms (view cameras at load and room start and end), saved games,
// the view mappings, the renderer's 2D test, and the built-in registration; frees them at
// shut-down.
void Camera_Install();
// Frees every camera and the manager's table (shut-down, tests).
void Camera_Shutdown();

// The camera and view built-ins in their registration order (Camera_RegisterBuiltIns registers
// them).
struct BuiltinListEntry;
const BuiltinListEntry* Camera_BuiltinList(int32_t* count);
void Camera_RegisterBuiltIns();
