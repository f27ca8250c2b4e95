// IK, transform and path constraints: creation from their data and the algorithms the update
// order applies after the plain parent-to-child transform.
#include <cmath>
#include <cstring>

#include "skeleton/skeleton.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/constraints";

float WrapRadians(float r) {
  if (r > kPi) return r - kPi2;
  if (r < -kPi) return r + kPi2;
  return r;
}

float WrapIkDegrees(float r) {
  if (r > 180) return r - 360;
  if (r < -180) return r + 360;
  return r;
}

// Rotates the bone's world matrix by r radians.
void RotateMatrix(Bone* bone, float r) {
  const float cosine = CosF(r), sine = SinF(r);
  const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
  bone->a = cosine * a - sine * c;
  bone->b = cosine * b - sine * d;
  bone->c = sine * a + cosine * c;
  bone->d = sine * b + cosine * d;
}

// The frame a solver works in: a bone's parent, or for a root the skeleton itself (its scale,
// the y-down sign and its position), so a chain without a parent still solves.
struct Frame {
  float a, b, c, d, worldX, worldY;
};

Frame FrameOf(const Bone* parent, const Skeleton* skeleton) {
  if (parent != nullptr)
    return {parent->a, parent->b, parent->c, parent->d, parent->worldX, parent->worldY};
  const float sy = Bone_IsYAxisDown() ? -skeleton->scaleY : skeleton->scaleY;
  return {skeleton->scaleX, 0, 0, sy, skeleton->x, skeleton->y};
}

Bone** FindBones(const Skeleton* skeleton, BoneData** bones, int32_t count) {
  Bone** out = Spine_NewArray<Bone*>(count, kSource, __LINE__);
  for (int32_t i = 0; i < count; ++i)
    out[i] = Skeleton_FindBone(skeleton, bones[i]->name);
  return out;
}

// A work array of exactly `count` zeroed floats, kept while the count stays the same.
float* Ensure(float** array, int32_t* current, int32_t count) {
  if (*current != count || *array == nullptr) {
    Spine_Free(*array);
    *array = Spine_NewArray<float>(count, kSource, __LINE__);
    *current = count;
  }
  return *array;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// IK
// ---------------------------------------------------------------------------------------------

IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton) {
  IkConstraint* self = Spine_New<IkConstraint>(kSource, __LINE__);
  self->data = data;
  self->bendDirection = data->bendDirection;
  self->compress = data->compress;
  self->stretch = data->stretch;
  self->mix = data->mix;
  self->bonesCount = data->bonesCount;
  self->bones = FindBones(skeleton, data->bones, data->bonesCount);
  self->target = Skeleton_FindBone(skeleton, data->target != nullptr ? data->target->name : nullptr);
  return self;
}

void IkConstraint_Dispose(IkConstraint* self) {
  Spine_Free(self->bones);
  Spine_Free(self);
}

void IkConstraint_Apply(IkConstraint* self) {
  if (self->target == nullptr) return;
  if (self->bonesCount == 1) {
    IkConstraint_Apply1(self->bones[0], self->target->worldX, self->target->worldY,
                        self->compress, self->stretch, self->data->uniform, self->mix);
  } else if (self->bonesCount == 2) {
    IkConstraint_Apply2(self->bones[0], self->bones[1], self->target->worldX,
                        self->target->worldY, self->bendDirection, self->stretch, self->mix);
  }
}

void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, int32_t compress,
                         int32_t stretch, int32_t uniform, float alpha) {
  if (!bone->appliedUpToDate) Bone_RecomputeApplied(bone);
  const Frame p = FrameOf(bone->parent, bone->skeleton);
  const float id = 1 / (p.a * p.d - p.b * p.c);
  const float dx = targetX - p.worldX, dy = targetY - p.worldY;
  const float tx = (p.d * dx - p.b * dy) * id - bone->appliedX;
  const float ty = (p.a * dy - p.c * dx) * id - bone->appliedY;
  float rotationIK = Atan2F(ty, tx) * kRadDeg - bone->appliedShearX - bone->appliedRotation;
  if (bone->appliedScaleX < 0) rotationIK += 180;
  rotationIK = WrapIkDegrees(rotationIK);
  float sx = bone->appliedScaleX, sy = bone->appliedScaleY;
  if (compress || stretch) {
    const float b = bone->data->length * bone->appliedScaleX;
    const float dd = SqrtF(tx * tx + ty * ty);
    if ((compress && dd < b) || (stretch && dd > b && b > 0.0001f)) {
      const float s = (dd / b - 1) * alpha + 1;
      sx *= s;
      if (uniform) sy *= s;
    }
  }
  Bone_UpdateWorldTransformWith(bone, bone->appliedX, bone->appliedY,
                                bone->appliedRotation + rotationIK * alpha, sx, sy,
                                bone->appliedShearX, bone->appliedShearY);
}

void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY,
                         int32_t bendDirection, int32_t stretch, float alpha) {
  if (alpha == 0) {
    Bone_UpdateWorldTransform(child);
    return;
  }
  if (!parent->appliedUpToDate) Bone_RecomputeApplied(parent);
  if (!child->appliedUpToDate) Bone_RecomputeApplied(child);
  const float px = parent->appliedX, py = parent->appliedY;
  float psx = parent->appliedScaleX, psy = parent->appliedScaleY, sx = psx;
  float csx = child->appliedScaleX;
  int32_t os1, os2, s2;
  if (psx < 0) {
    psx = -psx;
    os1 = 180;
    s2 = -1;
  } else {
    os1 = 0;
    s2 = 1;
  }
  if (psy < 0) {
    psy = -psy;
    s2 = -s2;
  }
  if (csx < 0) {
    csx = -csx;
    os2 = 180;
  } else {
    os2 = 0;
  }
  const float cx = child->appliedX;
  float cy, cwx, cwy;
  const bool uniform = std::fabs(psx - psy) <= 0.0001f;
  if (!uniform) {
    cy = 0;
    cwx = parent->a * cx + parent->worldX;
    cwy = parent->c * cx + parent->worldY;
  } else {
    cy = child->appliedY;
    cwx = parent->a * cx + parent->b * cy + parent->worldX;
    cwy = parent->c * cx + parent->d * cy + parent->worldY;
  }
  const Frame pp = FrameOf(parent->parent, parent->skeleton);
  const float id = 1 / (pp.a * pp.d - pp.b * pp.c);
  float x = targetX - pp.worldX, y = targetY - pp.worldY;
  const float tx = (x * pp.d - y * pp.b) * id - px, ty = (y * pp.a - x * pp.c) * id - py;
  x = cwx - pp.worldX;
  y = cwy - pp.worldY;
  const float dx = (x * pp.d - y * pp.b) * id - px, dy = (y * pp.a - x * pp.c) * id - py;
  const float l1 = SqrtF(dx * dx + dy * dy);
  float l2 = child->data->length * csx;
  const float dd = tx * tx + ty * ty;
  float a1, a2;
  if (uniform) {
    l2 *= psx;
    float cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cosine < -1) {
      cosine = -1;
    } else if (cosine > 1) {
      cosine = 1;
      if (stretch && l1 + l2 > 0.0001f) sx *= (SqrtF(dd) / (l1 + l2) - 1) * alpha + 1;
    }
    a2 = AcosF(cosine) * static_cast<float>(bendDirection);
    const float a = l1 + l2 * cosine, b = l2 * SinF(a2);
    a1 = Atan2F(ty * a - tx * b, tx * a + ty * b);
  } else {
    const float a = psx * l2, b = psy * l2;
    const float aa = a * a, bb = b * b, ta = Atan2F(ty, tx);
    float c0 = bb * l1 * l1 + aa * dd - aa * bb;
    const float c1 = -2 * bb * l1, c2 = bb - aa;
    const float d = c1 * c1 - 4 * c2 * c0;
    bool solved = false;
    if (d >= 0) {
      float q = SqrtF(d);
      if (c1 < 0) q = -q;
      q = -(c1 + q) / 2;
      const float r0 = q / c2, r1 = c0 / q;
      const float r = std::fabs(r1) > std::fabs(r0) ? r0 : r1;
      if (r * r <= dd) {
        y = SqrtF(dd - r * r) * static_cast<float>(bendDirection);
        a1 = ta - Atan2F(y, r);
        a2 = Atan2F(y / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      float minAngle = kPi, minX = l1 - a, minDist = minX * minX, minY = 0;
      float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
      c0 = -a * l1 / (aa - bb);
      if (c0 >= -1 && c0 <= 1) {
        c0 = AcosF(c0);
        x = a * CosF(c0) + l1;
        y = b * SinF(c0);
        const float dist = x * x + y * y;
        if (dist < minDist) {
          minAngle = c0;
          minDist = dist;
          minX = x;
          minY = y;
        }
        if (dist > maxDist) {
          maxAngle = c0;
          maxDist = dist;
          maxX = x;
          maxY = y;
        }
      }
      const float bend = static_cast<float>(bendDirection);
      if (dd <= (minDist + maxDist) * 0.5f) {
        a1 = ta - Atan2F(minY * bend, minX);
        a2 = minAngle * bend;
      } else {
        a1 = ta - Atan2F(maxY * bend, maxX);
        a2 = maxAngle * bend;
      }
    }
  }
  const float os = Atan2F(cy, cx) * static_cast<float>(s2);
  float rotation = parent->appliedRotation;
  a1 = WrapIkDegrees((a1 - os) * kRadDeg + static_cast<float>(os1) - rotation);
  Bone_UpdateWorldTransformWith(parent, px, py, rotation + a1 * alpha, sx, parent->appliedScaleY,
                                0, 0);
  rotation = child->appliedRotation;
  a2 = WrapIkDegrees(((a2 + os) * kRadDeg - child->appliedShearX) * static_cast<float>(s2) +
                     static_cast<float>(os2) - rotation);
  Bone_UpdateWorldTransformWith(child, cx, cy, rotation + a2 * alpha, child->appliedScaleX,
                                child->appliedScaleY, child->appliedShearX, child->appliedShearY);
}

// ---------------------------------------------------------------------------------------------
// Transform
// ---------------------------------------------------------------------------------------------

TransformConstraint* TransformConstraint_Create(TransformConstraintData* data,
                                                const Skeleton* skeleton) {
  TransformConstraint* self = Spine_New<TransformConstraint>(kSource, __LINE__);
  self->data = data;
  self->rotateMix = data->rotateMix;
  self->translateMix = data->translateMix;
  self->scaleMix = data->scaleMix;
  self->shearMix = data->shearMix;
  self->bonesCount = data->bonesCount;
  self->bones = FindBones(skeleton, data->bones, data->bonesCount);
  self->target = Skeleton_FindBone(skeleton, data->target != nullptr ? data->target->name : nullptr);
  return self;
}

void TransformConstraint_Dispose(TransformConstraint* self) {
  Spine_Free(self->bones);
  Spine_Free(self);
}

namespace {

void ApplyAbsoluteWorld(TransformConstraint* self) {
  const TransformConstraintData* data = self->data;
  const Bone* target = self->target;
  const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
  const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
  const float offsetRotation = data->offsetRotation * degRadReflect;
  const float offsetShearY = data->offsetShearY * degRadReflect;
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    Bone* bone = self->bones[i];
    bool modified = false;
    if (self->rotateMix != 0) {
      float r = Atan2F(tc, ta) - Atan2F(bone->c, bone->a) + offsetRotation;
      RotateMatrix(bone, WrapRadians(r) * self->rotateMix);
      modified = true;
    }
    if (self->translateMix != 0) {
      float tx, ty;
      Bone_LocalToWorld(target, data->offsetX, data->offsetY, &tx, &ty);
      bone->worldX += (tx - bone->worldX) * self->translateMix;
      bone->worldY += (ty - bone->worldY) * self->translateMix;
      modified = true;
    }
    if (self->scaleMix > 0) {
      float s = SqrtF(bone->a * bone->a + bone->c * bone->c);
      if (s > 0.00001f)
        s = (s + (SqrtF(ta * ta + tc * tc) - s + data->offsetScaleX) * self->scaleMix) / s;
      bone->a *= s;
      bone->c *= s;
      s = SqrtF(bone->b * bone->b + bone->d * bone->d);
      if (s > 0.00001f)
        s = (s + (SqrtF(tb * tb + td * td) - s + data->offsetScaleY) * self->scaleMix) / s;
      bone->b *= s;
      bone->d *= s;
      modified = true;
    }
    if (self->shearMix > 0) {
      const float b = bone->b, d = bone->d;
      const float by = Atan2F(d, b);
      float r = Atan2F(td, tb) - Atan2F(tc, ta) - (by - Atan2F(bone->c, bone->a));
      r = WrapRadians(r);
      const float s = SqrtF(b * b + d * d);
      r = by + (r + offsetShearY) * self->shearMix;
      bone->b = CosF(r) * s;
      bone->d = SinF(r) * s;
      modified = true;
    }
    if (modified) bone->appliedUpToDate = 0;
  }
}

void ApplyRelativeWorld(TransformConstraint* self) {
  const TransformConstraintData* data = self->data;
  const Bone* target = self->target;
  const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
  const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
  const float offsetRotation = data->offsetRotation * degRadReflect;
  const float offsetShearY = data->offsetShearY * degRadReflect;
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    Bone* bone = self->bones[i];
    bool modified = false;
    if (self->rotateMix != 0) {
      const float r = WrapRadians(Atan2F(tc, ta) + offsetRotation);
      RotateMatrix(bone, r * self->rotateMix);
      modified = true;
    }
    if (self->translateMix != 0) {
      float tx, ty;
      Bone_LocalToWorld(target, data->offsetX, data->offsetY, &tx, &ty);
      bone->worldX += tx * self->translateMix;
      bone->worldY += ty * self->translateMix;
      modified = true;
    }
    if (self->scaleMix > 0) {
      float s = (SqrtF(ta * ta + tc * tc) - 1 + data->offsetScaleX) * self->scaleMix + 1;
      bone->a *= s;
      bone->c *= s;
      s = (SqrtF(tb * tb + td * td) - 1 + data->offsetScaleY) * self->scaleMix + 1;
      bone->b *= s;
      bone->d *= s;
      modified = true;
    }
    if (self->shearMix > 0) {
      float r = WrapRadians(Atan2F(td, tb) - Atan2F(tc, ta));
      const float b = bone->b, d = bone->d;
      const float s = SqrtF(b * b + d * d);
      r = Atan2F(d, b) + (r - kHalfPi + offsetShearY) * self->shearMix;
      bone->b = CosF(r) * s;
      bone->d = SinF(r) * s;
      modified = true;
    }
    if (modified) bone->appliedUpToDate = 0;
  }
}

void ApplyAbsoluteLocal(TransformConstraint* self) {
  const TransformConstraintData* data = self->data;
  Bone* target = self->target;
  if (!target->appliedUpToDate) Bone_RecomputeApplied(target);
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    Bone* bone = self->bones[i];
    if (!bone->appliedUpToDate) Bone_RecomputeApplied(bone);
    float rotation = bone->appliedRotation;
    if (self->rotateMix != 0) {
      const float r = WrapDegrees(target->appliedRotation - rotation + data->offsetRotation);
      rotation += r * self->rotateMix;
    }
    float x = bone->appliedX, y = bone->appliedY;
    if (self->translateMix != 0) {
      x += (target->appliedX - x + data->offsetX) * self->translateMix;
      y += (target->appliedY - y + data->offsetY) * self->translateMix;
    }
    float scaleX = bone->appliedScaleX, scaleY = bone->appliedScaleY;
    if (self->scaleMix > 0) {
      if (scaleX > 0.00001f)
        scaleX += (target->appliedScaleX - scaleX + data->offsetScaleX) * self->scaleMix;
      if (scaleY > 0.00001f)
        scaleY += (target->appliedScaleY - scaleY + data->offsetScaleY) * self->scaleMix;
    }
    float shearY = bone->appliedShearY;
    if (self->shearMix > 0) {
      const float r = WrapDegrees(target->appliedShearY - shearY + data->offsetShearY);
      shearY += r * self->shearMix;
    }
    Bone_UpdateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->appliedShearX,
                                  shearY);
  }
}

void ApplyRelativeLocal(TransformConstraint* self) {
  const TransformConstraintData* data = self->data;
  Bone* target = self->target;
  if (!target->appliedUpToDate) Bone_RecomputeApplied(target);
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    Bone* bone = self->bones[i];
    if (!bone->appliedUpToDate) Bone_RecomputeApplied(bone);
    float rotation = bone->appliedRotation;
    if (self->rotateMix != 0)
      rotation += (target->appliedRotation + data->offsetRotation) * self->rotateMix;
    float x = bone->appliedX, y = bone->appliedY;
    if (self->translateMix != 0) {
      x += (target->appliedX + data->offsetX) * self->translateMix;
      y += (target->appliedY + data->offsetY) * self->translateMix;
    }
    float scaleX = bone->appliedScaleX, scaleY = bone->appliedScaleY;
    if (self->scaleMix > 0) {
      if (scaleX > 0.00001f)
        scaleX *= (target->appliedScaleX - 1 + data->offsetScaleX) * self->scaleMix + 1;
      if (scaleY > 0.00001f)
        scaleY *= (target->appliedScaleY - 1 + data->offsetScaleY) * self->scaleMix + 1;
    }
    float shearY = bone->appliedShearY;
    if (self->shearMix > 0) shearY += (target->appliedShearY + data->offsetShearY) * self->shearMix;
    Bone_UpdateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->appliedShearX,
                                  shearY);
  }
}

}  // namespace

void TransformConstraint_Apply(TransformConstraint* self) {
  if (self->target == nullptr) return;
  if (self->data->local) {
    if (self->data->relative) ApplyRelativeLocal(self);
    else ApplyAbsoluteLocal(self);
  } else {
    if (self->data->relative) ApplyRelativeWorld(self);
    else ApplyAbsoluteWorld(self);
  }
}

// ---------------------------------------------------------------------------------------------
// Path
// ---------------------------------------------------------------------------------------------

PathConstraint* PathConstraint_Create(PathConstraintData* data, const Skeleton* skeleton) {
  PathConstraint* self = Spine_New<PathConstraint>(kSource, __LINE__);
  self->data = data;
  self->bonesCount = data->bonesCount;
  self->bones = FindBones(skeleton, data->bones, data->bonesCount);
  self->target = Skeleton_FindSlot(skeleton, data->target != nullptr ? data->target->name : nullptr);
  self->position = data->position;
  self->spacing = data->spacing;
  self->rotateMix = data->rotateMix;
  self->translateMix = data->translateMix;
  return self;
}

void PathConstraint_Dispose(PathConstraint* self) {
  Spine_Free(self->bones);
  Spine_Free(self->spaces);
  Spine_Free(self->positions);
  Spine_Free(self->world);
  Spine_Free(self->curves);
  Spine_Free(self->lengths);
  Spine_Free(self);
}

namespace {

// Whether a path holds at least one curve to walk: an open path two points (12 floats), a
// closed one a single point closing onto itself (6 floats).
bool PathHasCurve(const PathAttachment* path) {
  const int32_t length = path->super.worldVerticesLength;
  return path->closed ? length >= 6 : length >= 12;
}

void AddBeforePosition(float p, const float* world, int32_t i, float* out, int32_t o) {
  const float x1 = world[i], y1 = world[i + 1];
  const float r = Atan2F(world[i + 3] - y1, world[i + 2] - x1);
  out[o] = x1 + p * CosF(r);
  out[o + 1] = y1 + p * SinF(r);
  out[o + 2] = r;
}

void AddAfterPosition(float p, const float* world, int32_t i, float* out, int32_t o) {
  const float x2 = world[i + 2], y2 = world[i + 3];
  const float r = Atan2F(y2 - world[i + 1], x2 - world[i]);
  out[o] = x2 + p * CosF(r);
  out[o + 1] = y2 + p * SinF(r);
  out[o + 2] = r;
}

constexpr int32_t kNone = -1, kBefore = -2, kAfter = -3;

}  // namespace

void PathConstraint_AddCurvePosition(float t, float x1, float y1, float cx1, float cy1, float cx2,
                                     float cy2, float x2, float y2, float* out, int32_t o,
                                     int32_t tangents) {
  if (t == 0 || std::isnan(t)) {
    out[o] = x1;
    out[o + 1] = y1;
    out[o + 2] = Atan2F(cy1 - y1, cx1 - x1);
    return;
  }
  const float tt = t * t, ttt = tt * t, u = 1 - t, uu = u * u, uuu = uu * u;
  const float ut = u * t, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * t;
  const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt;
  const float y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
  out[o] = x;
  out[o + 1] = y;
  if (tangents) {
    if (t < 0.001f)
      out[o + 2] = Atan2F(cy1 - y1, cx1 - x1);
    else
      out[o + 2] = Atan2F(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt),
                          x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
  }
}

float* PathConstraint_ComputeWorldPositions(PathConstraint* self, PathAttachment* path,
                                            int32_t spacesCount, int32_t tangents,
                                            int32_t percentPosition, int32_t percentSpacing) {
  const Slot* target = self->target;
  float position = self->position;
  float* spaces = self->spaces;
  float* out = Ensure(&self->positions, &self->positionsCount, spacesCount * 3 + 2);
  const int32_t closed = path->closed;
  int32_t verticesLength = path->super.worldVerticesLength;
  int32_t curveCount = verticesLength / 6;
  int32_t prevCurve = kNone;
  const VertexAttachment* vertices = &path->super;

  if (!path->constantSpeed) {
    const float* lengths = path->lengths;
    curveCount -= closed ? 1 : 2;
    const float pathLength = lengths[curveCount];
    if (percentPosition) position *= pathLength;
    if (percentSpacing) {
      for (int32_t i = 1; i < spacesCount; ++i)
        spaces[i] *= pathLength;
    }
    float* world = Ensure(&self->world, &self->worldCount, 8);
    for (int32_t i = 0, o = 0, curve = 0; i < spacesCount; ++i, o += 3) {
      const float space = spaces[i];
      position += space;
      float p = position;
      if (closed) {
        p = std::fmod(p, pathLength);
        if (p < 0) p += pathLength;
        curve = 0;
      } else if (p < 0) {
        if (prevCurve != kBefore) {
          prevCurve = kBefore;
          VertexAttachment_ComputeWorldVertices(vertices, target, 2, 4, world, 0, 2);
        }
        AddBeforePosition(p, world, 0, out, o);
        continue;
      } else if (p > pathLength) {
        if (prevCurve != kAfter) {
          prevCurve = kAfter;
          VertexAttachment_ComputeWorldVertices(vertices, target, verticesLength - 6, 4, world, 0,
                                                2);
        }
        AddAfterPosition(p - pathLength, world, 0, out, o);
        continue;
      }
      // The last curve's length is the path length, so the search ends there at the latest.
      for (; curve < curveCount && lengths[curve] < p; ++curve) {
      }
      if (curve == 0) {
        p /= lengths[0];
      } else {
        const float prev = lengths[curve - 1];
        p = (p - prev) / (lengths[curve] - prev);
      }
      if (curve != prevCurve) {
        prevCurve = curve;
        if (closed && curve == curveCount) {
          VertexAttachment_ComputeWorldVertices(vertices, target, verticesLength - 4, 4, world, 0,
                                                2);
          VertexAttachment_ComputeWorldVertices(vertices, target, 0, 4, world, 4, 2);
        } else {
          VertexAttachment_ComputeWorldVertices(vertices, target, curve * 6 + 2, 8, world, 0, 2);
        }
      }
      PathConstraint_AddCurvePosition(p, world[0], world[1], world[2], world[3], world[4],
                                      world[5], world[6], world[7], out, o,
                                      tangents || (i > 0 && space == 0));
    }
    return out;
  }

  // Constant speed: the curves are measured so positions advance evenly along the path.
  float* world;
  if (closed) {
    verticesLength += 2;
    world = Ensure(&self->world, &self->worldCount, verticesLength);
    VertexAttachment_ComputeWorldVertices(vertices, target, 2, verticesLength - 4, world, 0, 2);
    VertexAttachment_ComputeWorldVertices(vertices, target, 0, 2, world, verticesLength - 4, 2);
    world[verticesLength - 2] = world[0];
    world[verticesLength - 1] = world[1];
  } else {
    --curveCount;
    verticesLength -= 4;
    world = Ensure(&self->world, &self->worldCount, verticesLength);
    VertexAttachment_ComputeWorldVertices(vertices, target, 2, verticesLength, world, 0, 2);
  }

  float* curves = Ensure(&self->curves, &self->curvesCount, curveCount);
  float pathLength = 0;
  float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
  for (int32_t i = 0, w = 2; i < curveCount; ++i, w += 6) {
    cx1 = world[w];
    cy1 = world[w + 1];
    cx2 = world[w + 2];
    cy2 = world[w + 3];
    x2 = world[w + 4];
    y2 = world[w + 5];
    const float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
    const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f;
    const float dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
    float dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
    pathLength += SqrtF(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    pathLength += SqrtF(dfx * dfx + dfy * dfy);
    dfx += ddfx;
    dfy += ddfy;
    pathLength += SqrtF(dfx * dfx + dfy * dfy);
    dfx += ddfx + dddfx;
    dfy += ddfy + dddfy;
    pathLength += SqrtF(dfx * dfx + dfy * dfy);
    curves[i] = pathLength;
    x1 = x2;
    y1 = y2;
  }
  if (percentPosition) position *= pathLength;
  else position *= pathLength / path->lengths[curveCount - 1];
  if (percentSpacing) {
    for (int32_t i = 1; i < spacesCount; ++i)
      spaces[i] *= pathLength;
  }

  float* segments = self->segments;
  float curveLength = 0;
  for (int32_t i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; ++i, o += 3) {
    const float space = spaces[i];
    position += space;
    float p = position;
    if (closed) {
      p = std::fmod(p, pathLength);
      if (p < 0) p += pathLength;
      curve = 0;
    } else if (p < 0) {
      AddBeforePosition(p, world, 0, out, o);
      continue;
    } else if (p > pathLength) {
      // The reduced array's last two points: the last incoming handle and the last point.
      AddAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
      continue;
    }
    for (; curve < curveCount - 1 && curves[curve] < p; ++curve) {
    }
    float length = curves[curve];
    if (curve > 0) {
      const float prev = curves[curve - 1];
      p -= prev;
      length -= prev;
    }
    if (curve != prevCurve) {
      prevCurve = curve;
      const int32_t ii = curve * 6;
      x1 = world[ii];
      y1 = world[ii + 1];
      cx1 = world[ii + 2];
      cy1 = world[ii + 3];
      cx2 = world[ii + 4];
      cy2 = world[ii + 5];
      x2 = world[ii + 6];
      y2 = world[ii + 7];
      const float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
      const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f;
      const float dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
      float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
      float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
      float dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
      curveLength = SqrtF(dfx * dfx + dfy * dfy);
      segments[0] = curveLength;
      for (int32_t k = 1; k < 8; ++k) {
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        curveLength += SqrtF(dfx * dfx + dfy * dfy);
        segments[k] = curveLength;
      }
      dfx += ddfx;
      dfy += ddfy;
      curveLength += SqrtF(dfx * dfx + dfy * dfy);
      segments[8] = curveLength;
      dfx += ddfx + dddfx;
      dfy += ddfy + dddfy;
      curveLength += SqrtF(dfx * dfx + dfy * dfy);
      segments[9] = curveLength;
      segment = 0;
    }
    p *= curveLength / length;
    // Rounding may leave p a hair past the last segment; the search stops there.
    for (; segment < 9 && segments[segment] < p; ++segment) {
    }
    if (segment == 0) {
      p /= segments[0];
    } else {
      const float prev = segments[segment - 1];
      p = static_cast<float>(segment) + (p - prev) / (segments[segment] - prev);
    }
    PathConstraint_AddCurvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out, o,
                                    tangents || (i > 0 && space == 0));
  }
  return out;
}

void PathConstraint_Apply(PathConstraint* self) {
  if (self->target == nullptr) return;
  const Attachment* attachment = self->target->attachment;
  const float rotateMix = self->rotateMix, translateMix = self->translateMix;
  if (translateMix <= 0 && rotateMix <= 0) return;
  if (attachment == nullptr || attachment->type != ATTACHMENT_PATH) return;
  auto* path = reinterpret_cast<PathAttachment*>(const_cast<Attachment*>(attachment));
  if (!PathHasCurve(path)) return;

  const PathConstraintData* data = self->data;
  const int32_t tangents = data->rotateMode == ROTATE_MODE_TANGENT;
  const int32_t scale = data->rotateMode == ROTATE_MODE_CHAIN_SCALE;
  const int32_t boneCount = self->bonesCount;
  const int32_t spacesCount = tangents ? boneCount : boneCount + 1;
  float* spaces = Ensure(&self->spaces, &self->spacesCount, spacesCount);
  float* lengths = scale ? Ensure(&self->lengths, &self->lengthsCount, boneCount) : nullptr;
  const float spacing = self->spacing;
  if (spacesCount > 0) spaces[0] = 0;
  if (data->spacingMode == SPACING_MODE_PERCENT && !scale) {
    for (int32_t i = 1; i < spacesCount; ++i)
      spaces[i] = spacing;
  } else {
    for (int32_t i = 0; i < spacesCount - 1; ++i) {
      const Bone* bone = self->bones[i];
      const float setupLength = bone->data->length;
      if (setupLength < 0.00001f) {
        if (scale) lengths[i] = 0;
        spaces[i + 1] = 0;
      } else {
        const float x = setupLength * bone->a, y = setupLength * bone->c;
        const float length = SqrtF(x * x + y * y);
        if (scale) lengths[i] = length;
        if (data->spacingMode == SPACING_MODE_PERCENT)
          spaces[i + 1] = spacing;
        else
          spaces[i + 1] =
              (data->spacingMode == SPACING_MODE_LENGTH ? setupLength + spacing : spacing) *
              length / setupLength;
      }
    }
  }

  const float* positions = PathConstraint_ComputeWorldPositions(
      self, path, spacesCount, tangents, data->positionMode == POSITION_MODE_PERCENT,
      data->spacingMode == SPACING_MODE_PERCENT);
  float boneX = positions[0], boneY = positions[1];
  float offsetRotation = data->offsetRotation;
  bool tip;
  if (offsetRotation == 0) {
    tip = data->rotateMode == ROTATE_MODE_CHAIN;
  } else {
    tip = false;
    const Bone* p = self->target->bone;
    offsetRotation *= p->a * p->d - p->b * p->c > 0 ? kDegRad : -kDegRad;
  }
  for (int32_t i = 0, p = 3; i < boneCount; ++i, p += 3) {
    Bone* bone = self->bones[i];
    bone->worldX += (boneX - bone->worldX) * translateMix;
    bone->worldY += (boneY - bone->worldY) * translateMix;
    const float x = positions[p], y = positions[p + 1];
    const float dx = x - boneX, dy = y - boneY;
    if (scale && lengths[i] != 0) {
      const float s = (SqrtF(dx * dx + dy * dy) / lengths[i] - 1) * rotateMix + 1;
      bone->a *= s;
      bone->c *= s;
    }
    boneX = x;
    boneY = y;
    if (rotateMix > 0) {
      const float a = bone->a, c = bone->c;
      float r;
      if (tangents) r = positions[p - 1];
      else if (spaces[i + 1] == 0) r = positions[p + 2];
      else r = Atan2F(dy, dx);
      r -= Atan2F(c, a);
      if (tip) {
        const float cosine = CosF(r), sine = SinF(r);
        const float length = bone->data->length;
        boneX += (length * (cosine * a - sine * c) - dx) * rotateMix;
        boneY += (length * (sine * a + cosine * c) - dy) * rotateMix;
      } else {
        r += offsetRotation;
      }
      RotateMatrix(bone, WrapRadians(r) * rotateMix);
    }
    bone->appliedUpToDate = 0;
  }
}

}  // namespace skel
