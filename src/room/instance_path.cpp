// Instances on paths: starting a path (relative to the instance or where the path lies) and the
// per-step advance with its end actions (stop, restart, continue, reverse).
#include <cmath>

#include "path/path.h"
#include "room/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;

enum PathEndAction : int32_t { kStop = 0, kRestart = 1, kContinue = 2, kReverse = 3 };

}  // namespace

void CInstance::PathStart(int32_t path, float speed, float scale, float orientation,
                          bool relative, int32_t endAction) {
  pathIndex = path;
  if (path < 0) return;
  const CPath* p = Path_Get(path);
  if (p == nullptr || !(p->GetLength() > 0.0f)) {
    pathIndex = -1;
    return;
  }
  pathSpeed = speed;
  SetPathPosition(speed >= 0.0f ? 0.0f : 1.0f);
  SetPathPositionPrevious(pathPosition);
  pathScale = scale;
  if (scale < 0.0f) {
    pathIndex = -1;
    return;
  }
  pathOrientation = orientation;
  pathEndAction = endAction;
  if (relative) {
    pathOriginX = static_cast<float>(x);
    pathOriginY = static_cast<float>(y);
    return;
  }
  const float t = pathSpeed < 0.0f ? 1.0f : 0.0f;
  SetPosition(p->GetX(t), p->GetY(t));
  pathOriginX = p->GetX(0.0f);
  pathOriginY = p->GetY(0.0f);
}

bool CInstance::UpdatePath() {
  if (pathIndex < 0) return false;
  const CPath* p = Path_Get(pathIndex);
  if (p == nullptr || !(p->GetLength() > 0.0f)) return false;
  const float length = p->GetLength();
  const float theta = pathOrientation * kPi / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  // A path scaled to nothing is a single point: the instance stays on it instead of taking the
  // infinite (or, at no speed, NaN) step a division by the scale would give.
  const float scaled = pathScale * 100.0f;
  const float factor = scaled != 0.0f ? p->GetPosition(pathPosition).speed / scaled : 0.0f;
  SetPathPosition(pathPosition + pathSpeed * factor / length);

  bool ended = false;
  if (!(pathPosition > 0.0f && pathPosition < 1.0f)) {
    const bool atStart = pathPosition < 0.0f || (pathPosition == 0.0f && pathSpeed < 0.0f);
    const bool atEnd = pathPosition > 1.0f || (pathPosition == 1.0f && pathSpeed > 0.0f);
    if (atStart || atEnd) {
      ended = pathSpeed != 0.0f;
      switch (pathEndAction) {
        case kStop:
          SetPathPosition(atStart ? 0.0f : 1.0f);
          pathIndex = -1;
          break;
        case kRestart:
          SetPathPosition(atStart ? pathPosition + 1.0f : pathPosition - 1.0f);
          break;
        case kContinue: {
          // The path's own displacement, turned and scaled as the instance follows it.
          const float dx = p->GetX(1.0f) - p->GetX(0.0f);
          const float dy = p->GetY(1.0f) - p->GetY(0.0f);
          const float rx = (c * dx + s * dy) * pathScale;
          const float ry = (c * dy - s * dx) * pathScale;
          const float sign = atStart ? -1.0f : 1.0f;
          SetPathPosition(atStart ? pathPosition + 1.0f : pathPosition - 1.0f);
          pathOriginX += sign * rx;
          pathOriginY += sign * ry;
          break;
        }
        case kReverse:
          if (atStart) {
            SetPathPosition(-pathPosition);
            pathSpeed = std::fabs(pathSpeed);
          } else {
            SetPathPosition(2.0f - pathPosition);
            pathSpeed = -std::fabs(pathSpeed);
          }
          break;
        default:
          SetPathPosition(1.0f);
          pathIndex = -1;
          break;
      }
    }
  }

  const PathPoint at = p->GetPosition(pathPosition);
  const float dx = at.x - p->GetX(0.0f);
  const float dy = at.y - p->GetY(0.0f);
  const double tx = (c * dx + s * dy) * pathScale + pathOriginX;
  const double ty = (c * dy - s * dx) * pathScale + pathOriginY;
  // The instance keeps the path's direction but no speed of its own.
  if (tx - x != hspeed) SetHSpeed(tx - x);
  if (ty - y != vspeed) SetVSpeed(ty - y);
  if (speed != 0.0f) {
    speed = 0.0f;
    ComputeHVSpeed();
  }
  SetPosition(tx, ty);
  return ended;
}
