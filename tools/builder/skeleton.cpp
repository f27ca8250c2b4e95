// Skeleton fixtures: skeleton JSON and atlas text from definitions, page images as PNG streams,
// and the scrambling of skeleton texts in sprite records.
#include <cmath>
#include <cstdio>

#include "builder/skeleton.h"
#include "format/game_data.h"

namespace builder {

// ---------------------------------------------------------------------------------------------
// JSON values
// ---------------------------------------------------------------------------------------------

RawJson JsonNumber(double value) {
  if (std::isnan(value)) return {"0"};
  char text[40];
  snprintf(text, sizeof text, "%.9g", value);
  return {text};
}

RawJson JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return {out};
}

RawJson JsonBool(bool value) {
  return {value ? "true" : "false"};
}

RawJson JsonNull() {
  return {"null"};
}

RawJson JsonNumbers(const std::vector<double>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonNumber(values[i]).text;
  }
  out += ']';
  return {out};
}

JsonFields& JsonFields::Set(const std::string& key, RawJson value) {
  fields.emplace_back(key, std::move(value));
  return *this;
}

std::string JsonFields::Text() const {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonText(fields[i].first).text;
    out += ':';
    out += fields[i].second.text;
  }
  out += '}';
  return out;
}

namespace {

// Optional members: set only when present.
void Put(JsonFields& f, const char* key, const std::optional<float>& v) {
  if (v) f.Set(key, double{*v});
}
void Put(JsonFields& f, const char* key, const std::optional<int32_t>& v) {
  if (v) f.Set(key, double(*v));
}
void Put(JsonFields& f, const char* key, const std::optional<bool>& v) {
  if (v) f.Set(key, *v);
}
void Put(JsonFields& f, const char* key, const std::optional<std::string>& v) {
  if (v) f.Set(key, *v);
}
void Put(JsonFields& f, const char* key, const std::optional<std::vector<double>>& v) {
  if (v) f.Set(key, JsonNumbers(*v));
}
void Put(JsonFields& f, const char* key, const std::optional<std::vector<int32_t>>& v) {
  if (v) f.Set(key, JsonNumbers(std::vector<double>(v->begin(), v->end())));
}

RawJson Names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonText(names[i]).text;
  }
  out += ']';
  return {out};
}

template <typename T, typename Write>
RawJson Array(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += write(items[i]).Text();
  }
  out += ']';
  return {out};
}

RawJson Keys(const std::vector<SkeletonKeyDef>& keys) {
  return Array(keys, [](const SkeletonKeyDef& k) {
    JsonFields f;
    Put(f, "time", k.time);
    for (const auto& field : k.fields.fields)
      f.Set(field.first, field.second);
    if (k.curve) f.Set("curve", *k.curve);
    return f;
  });
}

// {timeline name: keys, ...}
JsonFields Timelines(const std::vector<SkeletonTimelineDef>& timelines) {
  JsonFields f;
  for (const auto& t : timelines)
    f.Set(t.name, Keys(t.keys));
  return f;
}

// {group name: {timeline name: keys}, ...}
JsonFields Groups(const std::vector<SkeletonTimelineGroupDef>& groups) {
  JsonFields f;
  for (const auto& g : groups)
    f.Set(g.name, RawJson{Timelines(g.timelines).Text()});
  return f;
}

JsonFields Bone(const SkeletonBoneDef& b) {
  JsonFields f;
  f.Set("name", b.name);
  Put(f, "parent", b.parent);
  Put(f, "length", b.length);
  Put(f, "x", b.x);
  Put(f, "y", b.y);
  Put(f, "rotation", b.rotation);
  Put(f, "scaleX", b.scale_x);
  Put(f, "scaleY", b.scale_y);
  Put(f, "shearX", b.shear_x);
  Put(f, "shearY", b.shear_y);
  Put(f, "transform", b.transform);
  return f;
}

JsonFields Slot(const SkeletonSlotDef& s) {
  JsonFields f;
  f.Set("name", s.name);
  f.Set("bone", s.bone);
  Put(f, "color", s.color);
  Put(f, "dark", s.dark);
  Put(f, "attachment", s.attachment);
  Put(f, "blend", s.blend);
  return f;
}

JsonFields Ik(const SkeletonIkDef& c) {
  JsonFields f;
  f.Set("name", c.name);
  Put(f, "order", c.order);
  f.Set("bones", Names(c.bones));
  f.Set("target", c.target);
  Put(f, "bendPositive", c.bend_positive);
  Put(f, "compress", c.compress);
  Put(f, "stretch", c.stretch);
  Put(f, "uniform", c.uniform);
  Put(f, "mix", c.mix);
  return f;
}

JsonFields Transform(const SkeletonTransformDef& c) {
  JsonFields f;
  f.Set("name", c.name);
  Put(f, "order", c.order);
  f.Set("bones", Names(c.bones));
  f.Set("target", c.target);
  Put(f, "local", c.local);
  Put(f, "relative", c.relative);
  Put(f, "rotation", c.rotation);
  Put(f, "x", c.x);
  Put(f, "y", c.y);
  Put(f, "scaleX", c.scale_x);
  Put(f, "scaleY", c.scale_y);
  Put(f, "shearY", c.shear_y);
  Put(f, "rotateMix", c.rotate_mix);
  Put(f, "translateMix", c.translate_mix);
  Put(f, "scaleMix", c.scale_mix);
  Put(f, "shearMix", c.shear_mix);
  return f;
}

JsonFields Path(const SkeletonPathDef& c) {
  JsonFields f;
  f.Set("name", c.name);
  Put(f, "order", c.order);
  f.Set("bones", Names(c.bones));
  f.Set("target", c.target);
  Put(f, "positionMode", c.position_mode);
  Put(f, "spacingMode", c.spacing_mode);
  Put(f, "rotateMode", c.rotate_mode);
  Put(f, "rotation", c.rotation);
  Put(f, "position", c.position);
  Put(f, "spacing", c.spacing);
  Put(f, "rotateMix", c.rotate_mix);
  Put(f, "translateMix", c.translate_mix);
  return f;
}

JsonFields Attachment(const SkeletonAttachmentDef& a) {
  JsonFields f;
  Put(f, "name", a.name);
  Put(f, "path", a.path);
  Put(f, "type", a.type);
  Put(f, "x", a.x);
  Put(f, "y", a.y);
  Put(f, "scaleX", a.scale_x);
  Put(f, "scaleY", a.scale_y);
  Put(f, "rotation", a.rotation);
  Put(f, "width", a.width);
  Put(f, "height", a.height);
  Put(f, "color", a.color);
  Put(f, "parent", a.parent);
  Put(f, "skin", a.skin);
  Put(f, "deform", a.deform);
  Put(f, "uvs", a.uvs);
  Put(f, "triangles", a.triangles);
  Put(f, "hull", a.hull);
  Put(f, "edges", a.edges);
  Put(f, "vertexCount", a.vertex_count);
  Put(f, "vertices", a.vertices);
  Put(f, "closed", a.closed);
  Put(f, "constantSpeed", a.constant_speed);
  Put(f, "lengths", a.lengths);
  Put(f, "end", a.end);
  return f;
}

JsonFields Skins(const std::vector<SkeletonSkinDef>& skins) {
  JsonFields f;
  for (const auto& skin : skins) {
    JsonFields slots;
    for (const auto& slot : skin.slots) {
      JsonFields attachments;
      for (const auto& a : slot.attachments)
        attachments.Set(a.key, RawJson{Attachment(a).Text()});
      slots.Set(slot.slot, RawJson{attachments.Text()});
    }
    f.Set(skin.name, RawJson{slots.Text()});
  }
  return f;
}

JsonFields Events(const std::vector<SkeletonEventDef>& events) {
  JsonFields f;
  for (const auto& e : events) {
    JsonFields event;
    Put(event, "int", e.int_value);
    Put(event, "float", e.float_value);
    Put(event, "string", e.string_value);
    Put(event, "audio", e.audio);
    Put(event, "volume", e.volume);
    Put(event, "balance", e.balance);
    f.Set(e.name, RawJson{event.Text()});
  }
  return f;
}

JsonFields Animation(const SkeletonAnimationDef& a) {
  JsonFields f;
  if (!a.slots.empty()) f.Set("slots", RawJson{Groups(a.slots).Text()});
  if (!a.bones.empty()) f.Set("bones", RawJson{Groups(a.bones).Text()});
  if (!a.ik.empty()) f.Set("ik", RawJson{Timelines(a.ik).Text()});
  if (!a.transform.empty()) f.Set("transform", RawJson{Timelines(a.transform).Text()});
  if (!a.paths.empty()) f.Set("paths", RawJson{Groups(a.paths).Text()});
  if (!a.deform.empty()) {
    JsonFields deform;
    for (const auto& skin : a.deform)
      deform.Set(skin.skin, RawJson{Groups(skin.slots).Text()});
    f.Set("deform", RawJson{deform.Text()});
  }
  if (a.draw_order) {
    f.Set("drawOrder", Array(*a.draw_order, [](const SkeletonDrawOrderKeyDef& k) {
            JsonFields key;
            Put(key, "time", k.time);
            if (k.offsets) {
              std::string list = "[";
              for (size_t i = 0; i < k.offsets->size(); ++i) {
                if (i > 0) list += ',';
                JsonFields o;
                o.Set("slot", (*k.offsets)[i].first);
                o.Set("offset", double((*k.offsets)[i].second));
                list += o.Text();
              }
              list += ']';
              key.Set("offsets", RawJson{list});
            }
            return key;
          }));
  }
  if (a.events) f.Set("events", Keys(*a.events));
  return f;
}

}  // namespace

std::string WriteSkeletonJson(const SkeletonDef& s) {
  JsonFields root;
  if (s.skeleton) {
    JsonFields info;
    Put(info, "hash", s.skeleton->hash);
    Put(info, "spine", s.skeleton->spine);
    Put(info, "width", s.skeleton->width);
    Put(info, "height", s.skeleton->height);
    root.Set("skeleton", RawJson{info.Text()});
  }
  root.Set("bones", Array(s.bones, Bone));
  if (s.slots) root.Set("slots", Array(*s.slots, Slot));
  if (s.ik) root.Set("ik", Array(*s.ik, Ik));
  if (s.transform) root.Set("transform", Array(*s.transform, Transform));
  if (s.path) root.Set("path", Array(*s.path, Path));
  if (s.skins) root.Set("skins", RawJson{Skins(*s.skins).Text()});
  if (s.events) root.Set("events", RawJson{Events(*s.events).Text()});
  if (s.animations) {
    JsonFields animations;
    for (const auto& a : *s.animations)
      animations.Set(a.name, RawJson{Animation(a).Text()});
    root.Set("animations", RawJson{animations.Text()});
  }
  return root.Text();
}

// ---------------------------------------------------------------------------------------------
// Atlas
// ---------------------------------------------------------------------------------------------

std::string WriteAtlasText(const std::vector<AtlasPageDef>& pages, const std::string& end) {
  std::string out;
  auto line = [&](const std::string& text) {
    out += text;
    out += end;
  };
  auto pair = [](const char* key, int32_t a, int32_t b) {
    return std::string(key) + ": " + std::to_string(a) + ", " + std::to_string(b);
  };
  auto four = [](const char* key, const std::array<int32_t, 4>& v) {
    return std::string(key) + ": " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
           std::to_string(v[2]) + ", " + std::to_string(v[3]);
  };
  for (const AtlasPageDef& page : pages) {
    line("");
    line(page.name);
    if (page.size) line(pair("size", page.size->first, page.size->second));
    line("format: " + page.format);
    line("filter: " + page.min_filter + "," + page.mag_filter);
    line("repeat: " + page.repeat);
    for (const AtlasRegionDef& r : page.regions) {
      line(r.name);
      line(std::string("  rotate: ") + (r.rotate ? "true" : "false"));
      line("  " + pair("xy", r.x, r.y));
      line("  " + pair("size", r.width, r.height));
      if (r.split) {
        line("  " + four("split", *r.split));
        if (r.pad) line("  " + four("pad", *r.pad));
      }
      const auto orig = r.orig.value_or(std::make_pair(r.width, r.height));
      line("  " + pair("orig", orig.first, orig.second));
      line("  " + pair("offset", r.offset.first, r.offset.second));
      line("  index: " + std::to_string(r.index));
    }
  }
  return out;
}

std::vector<std::vector<uint8_t>> EncodeAtlasPages(const std::vector<AtlasPageDef>& pages) {
  std::vector<std::vector<uint8_t>> out;
  for (const AtlasPageDef& page : pages)
    out.push_back(EncodePng(page.image));
  return out;
}

PackImage SolidImage(int32_t width, int32_t height, uint32_t colour) {
  PackImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), colour);
  return image;
}

std::string ScrambleSkeletonText(const std::string& text) {
  std::string out = text;
  uint8_t key = kSkeletonTextSeed;
  for (char& c : out) {
    c = static_cast<char>(static_cast<uint8_t>(c) + key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
  return out;
}

}  // namespace builder
