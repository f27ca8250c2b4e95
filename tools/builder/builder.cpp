// Writer of the FORM game data file: chunk layout, string table and offset patching.
#include "builder/builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "builder/skeleton.h"
#include "format/game_data.h"

namespace builder {

namespace {

// The width and height a PNG stream's header names; 0, 0 for anything else.
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 24 || memcmp(png.data(), kSignature, 8) != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
           uint32_t{png[at + 3]};
  };
  return {be32(16), be32(20)};
}

constexpr Tag kDefaultOrder[] = {
    {'G', 'E', 'N', '8'}, {'O', 'P', 'T', 'N'}, {'L', 'A', 'N', 'G'}, {'E', 'X', 'T', 'N'},
    {'S', 'O', 'N', 'D'}, {'A', 'G', 'R', 'P'}, {'S', 'P', 'R', 'T'}, {'B', 'G', 'N', 'D'},
    {'P', 'A', 'T', 'H'}, {'S', 'C', 'P', 'T'}, {'G', 'L', 'O', 'B'}, {'G', 'M', 'E', 'N'},
    {'S', 'H', 'D', 'R'}, {'F', 'O', 'N', 'T'}, {'T', 'M', 'L', 'N'}, {'O', 'B', 'J', 'T'},
    {'A', 'C', 'R', 'V'}, {'S', 'E', 'Q', 'N'}, {'T', 'A', 'G', 'S'}, {'R', 'O', 'O', 'M'},
    {'E', 'M', 'B', 'I'}, {'T', 'P', 'A', 'G'}, {'T', 'G', 'I', 'N'}, {'C', 'O', 'D', 'E'},
    {'V', 'A', 'R', 'I'}, {'F', 'U', 'N', 'C'}, {'S', 'T', 'R', 'G'}, {'T', 'X', 'T', 'R'},
    {'A', 'U', 'D', 'O'},
};

bool Is(const Tag& tag, const char (&text)[5]) {
  return std::memcmp(tag.data(), text, 4) == 0;
}

// A chain of name occurrences inside the written bytecode, patched once every chunk is placed.
struct OccurrenceChain {
  size_t first_field = 0;  // file position of the "first occurrence" word
  const std::vector<CodeRef>* refs = nullptr;
  std::string name;       // for error texts
  bool function = false;  // FUNC chain (else VARI)
};

// One pass of the layout. Strings are interned as records refer to them; the builder runs two
// passes so that the string table written in its slot already holds every later text.
class Writer {
 public:
  Writer(const GameDataBuilder& b, const std::vector<std::string>& strings) : b_(b) {
    for (const auto& s : strings)
      Intern(s);
  }

  const std::vector<std::string>& strings() const { return strings_; }
  const std::string& error() const { return error_; }
  std::vector<uint8_t>& bytes() { return out_; }

  void Run(std::span<const Tag> order, const std::map<Tag, std::vector<uint8_t>>& raw,
           const std::vector<std::pair<Tag, std::vector<uint8_t>>>& appended) {
    code_pos_.assign(b_.code_entries.size(), -1);
    PutBytes("FORM", 4);
    U32(0);
    for (const Tag& tag : order) {
      auto it = raw.find(tag);
      if (it != raw.end()) {
        Chunk(tag, [&] { PutBytes(it->second.data(), it->second.size()); });
      } else {
        Chunk(tag, [&] { Body(tag); });
      }
      if (!error_.empty()) return;
    }
    for (const auto& chunk : appended) {
      Chunk(chunk.first, [&] { PutBytes(chunk.second.data(), chunk.second.size()); });
    }
    PatchStrings();
    PatchEntries();
    PatchOccurrences();
    if (out_.size() - 8 > std::numeric_limits<uint32_t>::max()) Fail("file larger than 4 GiB");
    if (error_.empty()) Patch32(4, static_cast<uint32_t>(out_.size() - 8));
  }

 private:
  // ---- primitives ----
  void Fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
  }
  void PutBytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), c, c + n);
  }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Bool(bool v) { U32(v ? 1 : 0); }
  void Align4() {
    while (out_.size() % 4 != 0)
      U8(0);
  }
  size_t Pos() const { return out_.size(); }
  // File offsets are 32-bit; a position beyond that fails the build at the end.
  uint32_t Off(size_t pos) const { return static_cast<uint32_t>(pos); }
  size_t Reserve() {
    size_t p = Pos();
    U32(0);
    return p;
  }
  void Patch32(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out_[pos + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t Read32(size_t pos) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= uint32_t{out_[pos + i]} << (8 * i);
    return v;
  }
  uint32_t Intern(const std::string& text) {
    auto [it, added] = index_.emplace(text, static_cast<uint32_t>(strings_.size()));
    if (added) strings_.push_back(text);
    return it->second;
  }
  // A text field: offset of the text's characters, patched once the string table is placed.
  void Text(const OptText& text) {
    if (!text) {
      U32(0);
      return;
    }
    fixups_.push_back({Pos(), Intern(*text)});
    U32(0);
  }
  void Text(const std::string& text) { Text(OptText(text)); }

  template <typename F>
  void Chunk(const Tag& tag, F&& body) {
    PutBytes(tag.data(), 4);
    size_t len = Reserve();
    size_t start = Pos();
    body();
    Patch32(len, static_cast<uint32_t>(Pos() - start));
  }

  // List framing {count, offsets}: returns the position of the first offset slot.
  size_t ListHead(size_t count) {
    U32(static_cast<uint32_t>(count));
    size_t first = Pos();
    for (size_t i = 0; i < count; ++i)
      U32(0);
    return first;
  }
  void SetSlot(size_t first, size_t i) { Patch32(first + 4 * i, Off(Pos())); }

  // ---- chunk bodies ----
  void Body(const Tag& tag) {
    if (Is(tag, "GEN8")) return Header();
    if (Is(tag, "OPTN")) return Options();
    if (Is(tag, "LANG")) return Language();
    if (Is(tag, "EXTN")) return Extensions();
    if (Is(tag, "SCPT")) return Scripts();
    if (Is(tag, "GLOB")) return CodeIdList(b_.global_init_codes);
    if (Is(tag, "GMEN")) return CodeIdList(b_.game_end_codes);
    if (Is(tag, "CODE")) return Code();
    if (Is(tag, "FUNC")) return Functions();
    if (Is(tag, "VARI")) return Variables();
    if (Is(tag, "STRG")) return Strings();
    if (Is(tag, "ROOM")) return Rooms();
    if (Is(tag, "OBJT")) return Objects();
    if (Is(tag, "FONT")) return Fonts();
    if (Is(tag, "BGND")) return Backgrounds();
    if (Is(tag, "SPRT") && !b_.sprites.empty()) return Sprites();
    if (Is(tag, "TAGS")) return Tags();
    if (Is(tag, "SOND")) return Sounds();
    if (Is(tag, "AGRP")) return AudioGroups();
    if (Is(tag, "AUDO") && !b_.audio.empty()) return AudioData(b_.audio, 0);
    if (Is(tag, "ACRV")) return Curves();
    if (Is(tag, "SEQN") && !b_.sequences.empty()) return Sequences();
    if (Is(tag, "TMLN") && !b_.time_lines.empty()) return TimeLines();
    if (Is(tag, "PATH") && !b_.paths.empty()) return Paths();
    if (Is(tag, "SHDR") && !b_.shaders.empty()) return Shaders();
    if (Is(tag, "TXTR")) return TexturePages();
    if (Is(tag, "TPAG")) return TextureEntries();
    if (Is(tag, "EMBI")) return EmbeddedImages();
    if (Is(tag, "TGIN")) return TextureGroups();
    // Every other chunk stays empty: length 0, skipped by the loader.
  }

  bool NewCodeFormat() const { return b_.header.version >= 15; }

  void Header() {
    const HeaderDef& h = b_.header;
    const size_t start = Pos();
    U8(h.debugging_off);
    U8(h.version);
    U16(0);
    Text(h.overlay_name);
    Text(h.config_name);
    I32(h.last_instance_id);
    I32(h.last_tile_id);
    I32(h.game_id);
    PutBytes(h.guid.data(), h.guid.size());
    Text(h.name);
    I32(h.major_version);
    for (int i = 0; i < 3; ++i)
      U32(0);  // 48: not read
    I32(h.window_width);
    I32(h.window_height);
    U32(h.flags);
    for (int i = 0; i < 7; ++i)
      U32(0);  // 72: not read by the host
    Text(h.display_name);
    U64(0);  // 104: not read
    U64(h.function_class_mask);
    I32(h.steam_app_id);
    U32(0);  // 124: not used
    // An older header ends after the fields of its version; the room order follows them.
    size_t cut = start + GameData_RoomOrderOffset(h.version);
    if (cut < Pos()) {
      out_.resize(cut);
      std::erase_if(fixups_, [&](const Fixup& f) { return f.pos >= cut; });
    }
    std::vector<int32_t> order;
    if (h.room_order) {
      order = *h.room_order;
    } else {
      for (size_t i = 0; i < b_.rooms.size(); ++i) {
        if (!b_.rooms[i].empty) order.push_back(static_cast<int32_t>(i));
      }
    }
    U32(static_cast<uint32_t>(order.size()));
    for (int32_t r : order)
      I32(r);
    if (h.version < 14) return;
    for (int i = 0; i < 10; ++i)
      U32(0);  // 40 bytes not read by the host
    F32(h.game_speed);
  }

  void Options() {
    const OptionsDef& o = b_.options;
    auto bit = [&](int n) { return static_cast<uint32_t>((o.flags >> n) & 1); };
    if (!o.old_layout) {
      I32(-1);
      I32(o.layout_version);
      U64(o.flags);
      I32(o.value_v1);
      I32(o.window_colour);
      I32(o.colour_depth);
      I32(o.resolution);
      I32(o.frequency);
      I32(o.value_v2);
      I32(o.value_v3);
      U64(0);
      U32(o.file_position_v4);
      I32(o.value_v5);
    } else {
      for (int n = 0; n <= 4; ++n)
        U32(bit(n));    // 0..16
      I32(o.value_v1);  // 20
      U32(bit(5));
      U32(bit(6));
      I32(o.window_colour);  // 32
      U32(bit(7));
      I32(o.colour_depth);
      I32(o.resolution);
      I32(o.frequency);
      U32(bit(8));  // 52
      I32(o.value_v2);
      U32(bit(9));  // 60
      for (int n = 10; n <= 14; ++n)
        U32(bit(n));    // 64..80
      I32(o.value_v3);  // 84
      U32(bit(15));
      U32(bit(16));
      U64(0);  // 96, 100: not read
      U32(o.file_position_v4);
      U32(bit(17));
      I32(o.value_v5);
      U32(bit(18));
      U32(0);  // 120: not read
      U32(bit(20));
      U32(bit(21));
      U32(bit(22));
      U32(bit(23));  // 136
    }
    U32(static_cast<uint32_t>(o.constants.size()));
    for (const auto& c : o.constants) {
      Text(c.name);
      Text(c.value);
    }
  }

  void Language() {
    const LanguageTableDef& l = b_.languages;
    const size_t e = l.entry_ids.size();
    U32(l.word0);
    U32(static_cast<uint32_t>(l.languages.size()));
    U32(static_cast<uint32_t>(e));
    for (const auto& id : l.entry_ids)
      Text(id);
    for (const auto& lang : l.languages) {
      if (lang.texts.size() > e) return Fail("language " + lang.name + " has more texts than ids");
      Text(lang.name);
      Text(lang.region);
      for (size_t i = 0; i < e; ++i)
        Text(i < lang.texts.size() ? lang.texts[i] : OptText());
    }
  }

  void Extensions() {
    size_t pkgs = ListHead(b_.extensions.size());
    for (size_t p = 0; p < b_.extensions.size(); ++p) {
      const auto& pkg = b_.extensions[p];
      SetSlot(pkgs, p);
      Text(pkg.name);
      Text(pkg.second_text);
      Text(pkg.third_text);
      size_t files = ListHead(pkg.files.size());
      for (size_t f = 0; f < pkg.files.size(); ++f) {
        const auto& file = pkg.files[f];
        SetSlot(files, f);
        Text(file.file_name);
        Text(file.final_name);
        Text(file.init_name);
        I32(file.kind);
        size_t fns = ListHead(file.functions.size());
        for (size_t n = 0; n < file.functions.size(); ++n) {
          const auto& fn = file.functions[n];
          SetSlot(fns, n);
          Text(fn.name);
          I32(fn.id);
          I32(fn.kind);
          I32(fn.return_type);
          Text(fn.external_name);
          U32(static_cast<uint32_t>(fn.argument_types.size()));
          for (int32_t t : fn.argument_types)
            I32(t);
        }
      }
    }
  }

  void Sounds() {
    if (b_.sounds.empty()) return;  // no sounds: an empty chunk, as for every other list
    size_t slots = ListHead(b_.sounds.size());
    for (size_t i = 0; i < b_.sounds.size(); ++i) {
      const auto& s = b_.sounds[i];
      if (s.empty) continue;
      SetSlot(slots, i);
      Text(s.name);
      I32(s.kind);
      U32(0);
      Text(s.file_name);
      U32(0);
      F32(s.volume);
      U32(0);
      I32(s.group);
      I32(s.data_index);
    }
  }

  void AudioGroups() {
    if (b_.audio_groups.empty()) return;  // no group table: every sound is in group 0
    size_t slots = ListHead(b_.audio_groups.size());
    for (size_t i = 0; i < b_.audio_groups.size(); ++i) {
      SetSlot(slots, i);
      Text(b_.audio_groups[i]);
    }
  }

 public:
  // Entry offsets count from the start of the file being written (`base` bytes before it).
  void AudioData(const AudioEntries& entries, size_t base) {
    size_t slots = ListHead(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i]) continue;
      Align4();
      Patch32(slots + 4 * i, Off(Pos() - base));
      U32(static_cast<uint32_t>(entries[i]->size()));
      PutBytes(entries[i]->data(), entries[i]->size());
    }
  }
  template <typename F>
  void PublicChunk(const char* tag, F&& body) {
    Chunk(MakeTag(tag), body);
  }
  void Form() {
    PutBytes("FORM", 4);
    U32(0);
  }
  void FinishForm() { Patch32(4, static_cast<uint32_t>(out_.size() - 8)); }

 private:
  void Scripts() {
    size_t slots = ListHead(b_.scripts.size());
    for (size_t i = 0; i < b_.scripts.size(); ++i) {
      const auto& s = b_.scripts[i];
      if (s.empty) continue;
      SetSlot(slots, i);
      Text(s.name);
      I32(s.code_index);
    }
  }

  void CodeIdList(const std::vector<int32_t>& ids) {
    U32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
      I32(id);
  }

  void Code() {
    const auto& entries = b_.code_entries;
    size_t slots = ListHead(entries.size());
    if (NewCodeFormat()) {
      // Entry records first, then the instructions, each entry pointing at its own.
      std::vector<size_t> field(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        const auto& c = entries[i];
        if (c.arguments >= 0x2000 || c.argument_flags >= 8) {
          return Fail("code entry " + c.name + ": argument count or flags out of range");
        }
        SetSlot(slots, i);
        Text(c.name);
        U32(static_cast<uint32_t>(c.bytecode.size()));
        U16(c.locals);
        U16(static_cast<uint16_t>(c.arguments | (c.argument_flags << 13)));
        field[i] = Reserve();
        U32(c.code_offset);
      }
      for (size_t i = 0; i < entries.size(); ++i) {
        Align4();
        code_pos_[i] = static_cast<int64_t>(Pos());
        Patch32(field[i], static_cast<uint32_t>(static_cast<int64_t>(Pos()) -
                                                static_cast<int64_t>(field[i])));
        PutBytes(entries[i].bytecode.data(), entries[i].bytecode.size());
      }
    } else {
      for (size_t i = 0; i < entries.size(); ++i) {
        const auto& c = entries[i];
        Align4();
        SetSlot(slots, i);
        Text(c.name);
        U32(static_cast<uint32_t>(c.bytecode.size()));
        code_pos_[i] = static_cast<int64_t>(Pos());
        PutBytes(c.bytecode.data(), c.bytecode.size());
      }
    }
    Align4();
  }

  void Occurrences(const std::string& name, const std::vector<CodeRef>& refs, bool function) {
    U32(static_cast<uint32_t>(refs.size()));
    size_t first = Reserve();
    if (!refs.empty()) chains_.push_back({first, &refs, name, function});
  }

  void Functions() {
    if (NewCodeFormat()) U32(static_cast<uint32_t>(b_.functions.size()));
    for (const auto& f : b_.functions) {
      Text(f.name);
      Occurrences(f.name, f.occurrences, true);
    }
    if (!NewCodeFormat()) return;
    // Table of code locals: one record per entry that names its locals.
    uint32_t with_locals = 0;
    for (const auto& c : b_.code_entries)
      with_locals += c.local_names.empty() ? 0 : 1;
    U32(with_locals);
    for (const auto& c : b_.code_entries) {
      if (c.local_names.empty()) continue;
      U32(static_cast<uint32_t>(c.local_names.size()));
      Text(c.name);
      for (const auto& n : c.local_names)
        Text(n);
    }
  }

  void Variables() {
    const VariableTableDef& v = b_.variables;
    if (NewCodeFormat()) {
      U32(v.global_count);
      U32(v.instance_count);
      U32(v.local_count);
      for (const auto& var : v.variables) {
        Text(var.name);
        I32(var.kind);
        I32(var.id);
        Occurrences(var.name, var.occurrences, false);
      }
    } else {
      for (const auto& var : v.variables) {
        Text(var.name);
        Occurrences(var.name, var.occurrences, false);
      }
    }
  }

  void Strings() {
    size_t slots = ListHead(strings_.size());
    // Only the texts known when this chunk is laid out; the second pass knows them all.
    std::vector<std::string> now = strings_;
    string_chars_.assign(now.size(), 0);
    for (size_t i = 0; i < now.size(); ++i) {
      Align4();
      SetSlot(slots, i);
      U32(static_cast<uint32_t>(now[i].size()));
      string_chars_[i] = Pos();
      PutBytes(now[i].data(), now[i].size());
      U8(0);
    }
    Align4();
    strings_written_ = true;
  }

  void Rooms() {
    size_t slots = ListHead(b_.rooms.size());
    for (size_t i = 0; i < b_.rooms.size(); ++i) {
      const RoomDef& r = b_.rooms[i];
      if (r.empty) continue;
      SetSlot(slots, i);
      RoomRecord(r);
    }
  }

  void RoomRecord(const RoomDef& r) {
    size_t rec = Pos();
    Text(r.name);
    Text(r.caption);
    I32(r.width);
    I32(r.height);
    I32(r.speed);
    Bool(r.persistent);
    I32(r.colour);
    Bool(r.show_colour);
    I32(r.creation_code);
    U16(r.flags);
    U16(static_cast<uint16_t>(r.record_version));
    for (int k = 0; k < 4; ++k)
      U32(0);  // 40: background, view, instance, tile lists
    Bool(r.physics);
    for (int k = 0; k < 4; ++k)
      U32(0);  // 60: not read
    F32(r.gravity_x);
    F32(r.gravity_y);
    F32(r.pixels_to_metres);
    U32(0);  // 88: layer list
    U32(0);  // 92: sequence list
    Patch32(rec + 40, Off(Pos()));
    size_t list = ListHead(r.backgrounds.size());
    for (size_t k = 0; k < r.backgrounds.size(); ++k) {
      const RoomBackgroundDef& g = r.backgrounds[k];
      SetSlot(list, k);
      Bool(g.visible);
      Bool(g.foreground);
      I32(g.background);
      I32(g.x);
      I32(g.y);
      Bool(g.htiled);
      Bool(g.vtiled);
      I32(g.hspeed);
      I32(g.vspeed);
      Bool(g.stretch);
    }
    Patch32(rec + 44, Off(Pos()));
    list = ListHead(r.views.size());
    for (size_t k = 0; k < r.views.size(); ++k) {
      const RoomViewDef& v = r.views[k];
      SetSlot(list, k);
      Bool(v.visible);
      for (int32_t w : {v.x, v.y, v.width, v.height, v.port_x, v.port_y, v.port_width,
                        v.port_height, v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
        I32(w);
    }
    Patch32(rec + 48, Off(Pos()));
    list = ListHead(r.instances.size());
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const RoomInstanceDef& in = r.instances[k];
      SetSlot(list, k);
      I32(in.x);
      I32(in.y);
      I32(in.object);
      I32(in.id);
      I32(in.creation_code);
      F32(in.scale_x);
      F32(in.scale_y);
      F32(in.image_speed);
      I32(in.image_index);
      U32(in.colour);
      F32(in.angle);
      I32(in.pre_create_code);
    }
    // The tile list must not be 0 unless a fixture asks for it.
    if (!r.no_tile_list) {
      Patch32(rec + 52, Off(Pos()));
      RoomTiles(r.tiles);
    }
    Patch32(rec + 88, Off(Pos()));
    const size_t layers = r.layers.size();
    list = ListHead(layers);
    if (r.layer_count) Patch32(list - 4, *r.layer_count);
    for (size_t k = 0; k < layers; ++k) {
      SetSlot(list, k);
      RoomLayer(r.layers[k]);
    }
    Patch32(rec + 92, Off(Pos()));
    U32(static_cast<uint32_t>(r.sequences.size()));
    for (int32_t s : r.sequences)
      I32(s);
  }

  void RoomTiles(const std::vector<RoomTileDef>& tiles) {
    size_t list = ListHead(tiles.size());
    for (size_t k = 0; k < tiles.size(); ++k) {
      const RoomTileDef& t = tiles[k];
      SetSlot(list, k);
      for (int32_t w : {t.x, t.y, t.background, t.source_x, t.source_y, t.width, t.height,
                        t.depth, t.id})
        I32(w);
      F32(t.scale_x);
      F32(t.scale_y);
      U32(t.colour);
    }
  }

  void RoomAssets(const std::vector<RoomAssetDef>& assets) {
    size_t list = ListHead(assets.size());
    for (size_t k = 0; k < assets.size(); ++k) {
      const RoomAssetDef& a = assets[k];
      SetSlot(list, k);
      Text(a.name);
      I32(a.asset);
      I32(a.x);
      I32(a.y);
      F32(a.scale_x);
      F32(a.scale_y);
      U32(a.colour);
      F32(a.speed);
      I32(a.speed_type);
      F32(a.frame);
      F32(a.angle);
    }
  }

  void RoomLayer(const RoomLayerDef& l) {
    const size_t at = Pos();
    Text(l.name);
    I32(l.id);
    I32(l.kind);
    I32(l.depth);
    F32(l.x);
    F32(l.y);
    F32(l.hspeed);
    F32(l.vspeed);
    Bool(l.visible);
    switch (l.kind) {
      case 1:
        Bool(l.background_visible);
        Bool(l.foreground);
        I32(l.sprite);
        Bool(l.htiled);
        Bool(l.vtiled);
        Bool(l.stretch);
        U32(l.colour);
        F32(l.image_index);
        F32(l.image_speed);
        I32(l.speed_type);
        break;
      case 2:
        U32(static_cast<uint32_t>(l.instance_ids.size()));
        for (int32_t id : l.instance_ids)
          I32(id);
        break;
      case 3: {
        for (int k = 0; k < 3; ++k)
          U32(0);
        Patch32(at + 36, Off(Pos()));
        RoomTiles(l.tiles);
        Patch32(at + 40, Off(Pos()));
        RoomAssets(l.sprites);
        Patch32(at + 44, Off(Pos()));
        RoomAssets(l.sequences);
        break;
      }
      case 4:
        I32(l.tileset);
        I32(l.width);
        I32(l.height);
        for (uint32_t c : l.cells)
          U32(c);
        break;
      default:
        break;
    }
  }

  void Objects() {
    if (b_.objects.empty()) return;  // no table: the loader skips the empty chunk
    const uint8_t version = b_.header.version;
    size_t slots = ListHead(b_.objects.size());
    for (size_t i = 0; i < b_.objects.size(); ++i) {
      const ObjectDef& o = b_.objects[i];
      if (o.empty) continue;
      SetSlot(slots, i);
      Text(o.name);
      I32(o.sprite);
      Bool(o.visible);
      Bool(o.solid);
      I32(o.depth);
      Bool(o.persistent);
      I32(o.parent);
      I32(o.mask);
      if (version >= 6) {
        Bool(o.physics);
        Bool(o.sensor);
        I32(o.shape);
        F32(o.density);
        F32(o.restitution);
        I32(o.group);
        F32(o.linear_damping);
        F32(o.angular_damping);
        I32(o.point_count.value_or(static_cast<int32_t>(o.points.size())));
        if (version >= 9) {
          F32(o.friction);
          Bool(o.awake);
          Bool(o.kinematic);
        }
        for (const auto& p : o.points) {
          F32(p[0]);
          F32(p[1]);
        }
      }
      // Event table: one list per event type, up to the highest type used (at least the 15
      // object event types).
      int32_t types = 15;
      for (const ObjectEventDef& e : o.events)
        types = std::max(types, e.type + 1);
      size_t lists = ListHead(static_cast<size_t>(types));
      for (int32_t t = 0; t < types; ++t) {
        SetSlot(lists, static_cast<size_t>(t));
        std::vector<const ObjectEventDef*> ofType;
        for (const ObjectEventDef& e : o.events)
          if (e.type == t) ofType.push_back(&e);
        size_t records = ListHead(ofType.size());
        for (size_t k = 0; k < ofType.size(); ++k) {
          SetSlot(records, k);
          I32(ofType[k]->number);
          // The event's action list: one action, nine words, the code index in the ninth.
          size_t actions = ListHead(1);
          SetSlot(actions, 0);
          for (int w = 0; w < 8; ++w)
            U32(0);
          I32(ofType[k]->code);
        }
      }
    }
  }

  void Fonts() {
    size_t slots = ListHead(b_.fonts.size());
    for (size_t i = 0; i < b_.fonts.size(); ++i) {
      const FontDef& f = b_.fonts[i];
      if (f.empty) continue;
      if (f.size < 0) return Fail("font " + f.name + ": negative size");
      SetSlot(slots, i);
      Text(f.name);
      Text(f.face);
      if (f.float_size) {
        uint32_t bits;
        std::memcpy(&bits, &*f.float_size, 4);
        U32(0x80000000u | bits);
      } else {
        I32(f.size);
      }
      Bool(f.bold);
      Bool(f.italic);
      U32(uint32_t{f.first} | (uint32_t{f.charset} << 16) |
          (static_cast<uint32_t>(f.antialias + 1) << 24));
      U32(f.last);
      EntryRef(f.texture_entry);
      F32(f.scale_x);
      F32(f.scale_y);
      if (b_.header.version >= 17) I32(f.ascender);
      // An overriding count is written alone: the slots stay those of the glyphs.
      const size_t slotCount = std::max(f.glyphs.size(), f.glyph_offsets.size());
      U32(static_cast<uint32_t>(f.glyph_count ? *f.glyph_count : slotCount));
      const size_t glyphSlots = Pos();
      for (size_t k = 0; k < slotCount; ++k)
        U32(k < f.glyph_offsets.size() ? f.glyph_offsets[k] : 0);
      for (size_t k = 0; k < f.glyphs.size(); ++k) {
        const FontGlyphDef& g = f.glyphs[k];
        if (k >= f.glyph_offsets.size()) SetSlot(glyphSlots, k);
        U16(g.character);
        for (int16_t v : {g.x, g.y, g.width, g.height, g.shift, g.offset})
          U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(g.kerning.size()));
        for (const auto& [other, amount] : g.kerning) {
          U16(static_cast<uint16_t>(other));
          U16(static_cast<uint16_t>(amount));
        }
        Align4();
      }
    }
  }

  void Backgrounds() {
    size_t slots = ListHead(b_.backgrounds.size());
    for (size_t i = 0; i < b_.backgrounds.size(); ++i) {
      const BackgroundDef& g = b_.backgrounds[i];
      if (g.empty) continue;
      if (g.frames_per_tile <= 0 || g.tile_frames.size() % g.frames_per_tile != 0) {
        return Fail("background " + g.name + ": tile frames not a multiple of frames per tile");
      }
      SetSlot(slots, i);
      Text(g.name);
      Bool(g.transparent);
      Bool(g.smooth);
      Bool(g.preload);
      EntryRef(g.texture_entry);
      U32(g.tileset_version);
      I32(g.tile_width);
      I32(g.tile_height);
      I32(g.border_x);
      I32(g.border_y);
      I32(g.columns);
      I32(g.frames_per_tile);
      I32(static_cast<int32_t>(g.tile_frames.size() / g.frames_per_tile));
      U32(0);  // 52: unused
      U64(static_cast<uint64_t>(g.frame_time));
      for (int32_t t : g.tile_frames)
        I32(t);
    }
  }

  void Sprites() {
    const bool version2 = b_.header.major_version >= 2;
    size_t slots = ListHead(b_.sprites.size());
    for (size_t i = 0; i < b_.sprites.size(); ++i) {
      const SpriteDef& d = b_.sprites[i];
      if (d.empty) continue;
      size_t sequence_slot = 0;
      SetSlot(slots, i);
      Text(d.name_override ? d.name_override : OptText(d.name));
      for (int32_t v : {d.width, d.height, d.bbox_left, d.bbox_right, d.bbox_bottom, d.bbox_top})
        I32(v);
      Bool(d.transparent);
      Bool(d.smooth);
      Bool(d.preload);
      for (int32_t v : {d.bbox_mode, d.collision_kind, d.origin_x, d.origin_y})
        I32(v);
      const int32_t frames =
          d.frame_count ? *d.frame_count
                        : static_cast<int32_t>(d.frames.size() + d.raw_frame_offsets.size());
      if (!d.extended) {
        I32(d.kind == 0 ? frames : 0);
      } else {
        I32(-1);
        U32(d.record_version);
        I32(d.kind);
        if (version2) {
          F32(d.speed);
          I32(d.speed_type);
          if (d.record_version > 1) {
            if (d.sequence) sequence_slot = Pos();
            U32(0);  // the sequence offset, patched after the body
          }
        }
      }
      if (d.kind == 0) {
        if (d.extended && !version2) {
          // Older game data reads no frames from an extended record.
        } else {
          // Version-2 data reads a count word when the count so far is 0.
          if (version2 && (d.extended || frames == 0)) I32(frames);
          for (int32_t e : d.frames)
            EntryRef(e);
          for (uint32_t o : d.raw_frame_offsets)
            U32(o);
        }
        I32(d.mask_count ? *d.mask_count : static_cast<int32_t>(d.masks.size()));
        for (const auto& m : d.masks)
          PutBytes(m.data(), m.size());
        Align4();
      } else if (d.kind == 2) {
        // Both texts are stored scrambled; each page carries the size its PNG header gives.
        const std::string json = ScrambleSkeletonText(d.skeleton_json);
        const std::string atlas = ScrambleSkeletonText(d.skeleton_atlas);
        U32(d.skeleton_version);
        U32(d.skeleton_json_length ? *d.skeleton_json_length
                                   : static_cast<uint32_t>(json.size()));
        U32(static_cast<uint32_t>(atlas.size()));
        if (d.skeleton_version <= 1) {
          const std::vector<uint8_t> none;
          const auto& t = d.skeleton_textures.empty() ? none : d.skeleton_textures[0];
          const auto size = PngSize(t);
          U32(static_cast<uint32_t>(t.size()));
          U32(size.first);
          U32(size.second);
          PutBytes(reinterpret_cast<const uint8_t*>(json.data()), json.size());
          PutBytes(reinterpret_cast<const uint8_t*>(atlas.data()), atlas.size());
          PutBytes(t.data(), t.size());
        } else {
          U32(static_cast<uint32_t>(d.skeleton_textures.size()));
          PutBytes(reinterpret_cast<const uint8_t*>(json.data()), json.size());
          PutBytes(reinterpret_cast<const uint8_t*>(atlas.data()), atlas.size());
          for (const auto& t : d.skeleton_textures) {
            const auto size = PngSize(t);
            U32(size.first);
            U32(size.second);
            U32(static_cast<uint32_t>(t.size()));
            PutBytes(t.data(), t.size());
          }
        }
        Align4();
      } else if (d.kind == 1 && (d.vector || !d.vector_block.empty())) {
        const std::vector<uint8_t> block =
            d.vector ? EncodeVectorData(*d.vector) : d.vector_block;
        // The header word's top bit announces a version word; without it the version is 4.
        uint32_t version = 4, header = 0;
        if (block.size() >= 4) memcpy(&header, block.data(), 4);
        if ((header & 0x80000000u) != 0 && block.size() >= 8) memcpy(&version, block.data() + 4, 4);
        U32(version);
        if (version >= 8) {
          I32(static_cast<int32_t>(d.frames.size()));
          for (int32_t e : d.frames)
            EntryRef(e);
        }
        PutBytes(block.data(), block.size());
        Align4();
      } else {
        U32(0);  // vector format version 0: no images
      }
      if (sequence_slot != 0) {
        Align4();
        Patch32(sequence_slot, Off(Pos()));
        U32(0);  // not read
        SequenceRecord(*d.sequence);
      }
    }
  }

  // ---- sequences ----
  void Sequences() {
    U32(0);  // not read
    size_t slots = ListHead(b_.sequences.size());
    for (size_t i = 0; i < b_.sequences.size(); ++i) {
      if (b_.sequences[i].empty) continue;
      SetSlot(slots, i);
      SequenceRecord(b_.sequences[i]);
    }
  }

  void KeyframeHeader(float frame, float length, bool stretch, bool disabled, size_t channels) {
    F32(frame);
    F32(length);
    Bool(stretch);
    Bool(disabled);
    U32(static_cast<uint32_t>(channels));
  }

  void SequenceRecord(const SequenceDef& s) {
    Text(s.name);
    I32(s.loopmode);
    F32(s.speed);
    I32(s.speed_type);
    F32(s.length);
    I32(s.xorigin);
    I32(s.yorigin);
    F32(s.volume);
    U32(static_cast<uint32_t>(s.messages.size()));
    for (const SequenceMessageDef& m : s.messages) {
      KeyframeHeader(m.frame, m.length, m.stretch, m.disabled, m.channels.size());
      for (const auto& [channel, texts] : m.channels) {
        I32(channel);
        U32(static_cast<uint32_t>(texts.size()));
        for (const OptText& t : texts)
          Text(t);
      }
    }
    U32(static_cast<uint32_t>(s.tracks.size()));
    for (const TrackDef& t : s.tracks)
      Track(t);
    U32(static_cast<uint32_t>(s.event_functions.size()));
    for (const SequenceEventFunctionDef& e : s.event_functions) {
      I32(e.event);
      Text(e.function);
    }
    U32(static_cast<uint32_t>(s.moments.size()));
    for (const SequenceMomentDef& m : s.moments) {
      KeyframeHeader(m.frame, m.length, m.stretch, m.disabled, m.channels.size());
      for (const auto& [channel, function] : m.channels) {
        I32(channel);
        U32(0);  // not read
        Text(function);
      }
    }
  }

  // The embedded curve: the curve record without its name.
  void EmbeddedCurve(const CurveDef& curve) { CurveBody(curve); }

  void Track(const TrackDef& t) {
    Text(t.model);
    Text(t.name);
    I32(t.sub_type);
    I32(t.traits);
    Bool(t.exclusive);
    U32(static_cast<uint32_t>(t.tags.size()));
    U32(static_cast<uint32_t>(t.resources.size()));
    U32(static_cast<uint32_t>(t.tracks.size()));
    for (const SequenceTagDef& g : t.tags) {
      I32(g.kind);
      if (g.kind == 0) I32(g.linked);
    }
    for (const SequenceResourceDef& r : t.resources) {
      Text(r.type);
      if (r.type && *r.type == "TKAnimCurve") EmbeddedCurve(r.curve);
    }
    for (const TrackDef& sub : t.tracks)
      Track(sub);
    const std::string model = t.model && t.model->size() >= 2 ? t.model->substr(2) : "";
    enum { kNone, kGraphic, kAudio, kReal, kColour, kBool, kString, kSequence, kFrames, kInstance };
    static const std::map<std::string, int> kKinds = {
        {"RealTrack", kReal},         {"GraphicTrack", kGraphic},
        {"InstanceTrack", kInstance}, {"ColourTrack", kColour},
        {"SpriteFramesTrack", kFrames}, {"SequenceTrack", kSequence},
        {"AudioTrack", kAudio},       {"StringTrack", kString},
        {"BoolTrack", kBool}};
    auto it = kKinds.find(model);
    if (it == kKinds.end()) return;  // group, clip-mask and unknown kinds: no keyframe block
    const int kind = it->second;
    Align4();
    if (kind == kReal || kind == kColour) I32(t.interpolation);
    U32(t.key_count ? static_cast<uint32_t>(*t.key_count) : static_cast<uint32_t>(t.keys.size()));
    for (const SequenceKeyframeDef& k : t.keys) {
      KeyframeHeader(k.frame, k.length, k.stretch, k.disabled, k.channels.size());
      for (const SequenceKeyDef& c : k.channels) {
        I32(c.channel);
        switch (kind) {
          case kGraphic: I32(c.sprite); break;
          case kAudio:
            I32(c.sound);
            I32(c.emitter);
            I32(c.mode);
            break;
          case kReal:
          case kColour:
            if (kind == kReal) {
              F32(c.value);
            } else {
              U32(c.colour);
            }
            Bool(c.curve.has_value());
            I32(c.curve_index);
            if (c.curve) EmbeddedCurve(*c.curve);
            break;
          case kBool: U32(c.bool_word); break;
          case kString: Text(c.text); break;
          case kSequence: I32(c.sequence); break;
          case kFrames: I32(c.image_index); break;
          case kInstance: I32(c.object); break;
          default: break;
        }
      }
    }
  }

  void Curves() {
    U32(0);  // not read
    size_t slots = ListHead(b_.curves.size());
    for (size_t i = 0; i < b_.curves.size(); ++i) {
      SetSlot(slots, i);
      Curve(b_.curves[i]);
    }
  }

  // One curve record: {name, 0, channel count, channels {name, type, iterations, point count,
  // points of six floats}}. Sequence tracks embed the same record.
  void Curve(const CurveDef& curve) {
    Text(curve.name);
    CurveBody(curve);
  }
  void CurveBody(const CurveDef& curve) {
    U32(0);  // not read
    U32(static_cast<uint32_t>(curve.channels.size()));
    for (const CurveChannelDef& c : curve.channels) {
      Text(c.name);
      I32(c.type);
      I32(c.iterations);
      U32(static_cast<uint32_t>(c.points.size()));
      for (const CurvePointDef& p : c.points) {
        for (float f : {p.posx, p.value, p.in_x, p.in_y, p.out_x, p.out_y})
          F32(f);
      }
    }
  }

  // {N, N x record offset}; a record is {name, M, M x {step, event list offset}} and each
  // moment's event list {count, offsets} points at one action record with the code index in
  // its ninth word.
  void TimeLines() {
    const auto& lines = b_.time_lines;
    size_t slots = ListHead(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty) continue;
      SetSlot(slots, i);
      Text(lines[i].name);
      U32(static_cast<uint32_t>(lines[i].moments.size()));
      std::vector<size_t> events;
      for (const TimeLineMomentDef& m : lines[i].moments) {
        I32(m.step);
        events.push_back(Reserve());
      }
      for (size_t m = 0; m < events.size(); ++m) {
        const int32_t code = lines[i].moments[m].code;
        if (code < 0) continue;
        Patch32(events[m], Off(Pos()));
        U32(1);
        U32(Off(Pos() + 4));
        for (int w = 0; w < 8; ++w)
          U32(0);
        I32(code);
      }
    }
  }

  void Paths() {
    const auto& paths = b_.paths;
    size_t slots = ListHead(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      const PathDef& p = paths[i];
      if (p.empty) continue;
      SetSlot(slots, i);
      Text(p.name);
      U32(p.kind);
      Bool(p.closed);
      U32(p.precision);
      U32(p.point_count ? *p.point_count : static_cast<uint32_t>(p.points.size()));
      for (const PathPointDef& q : p.points) {
        F32(q.x);
        F32(q.y);
        F32(q.speed);
      }
    }
  }

  void Shaders() {
    const auto& shaders = b_.shaders;
    size_t slots = ListHead(shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i) {
      const ShaderDef& sh = shaders[i];
      if (sh.empty) continue;
      SetSlot(slots, i);
      Text(sh.name);
      U32((sh.type & 0x7FFFFFFFu) | (sh.extension_version ? 0x80000000u : 0));
      for (int w = 0; w < 6; ++w)
        U32(0);
      const size_t vertex = Reserve(), pixel = Reserve();
      U32(static_cast<uint32_t>(sh.attributes.size()));
      for (const std::string& a : sh.attributes)
        Text(a);
      std::vector<size_t> blocks;
      if (sh.extension_version) {
        const uint32_t v = *sh.extension_version;
        U32(v);
        if (v >= 1) {
          for (int k = 0; k < 4; ++k) {
            blocks.push_back(Reserve());
            U32(4);
          }
        }
        if (v >= 2) {
          for (int k = 0; k < 2; ++k) {
            blocks.push_back(Reserve());
            U32(0);
          }
        }
      }
      // Extension blocks: four marker bytes each; the runtime keeps them unread.
      for (size_t k = 0; k < blocks.size(); ++k) {
        Patch32(blocks[k], Off(Pos()));
        const uint8_t marker[4] = {'X', 'B', 'K', static_cast<uint8_t>('0' + k)};
        PutBytes(marker, 4);
      }
      auto entry = [&](size_t slot, const std::vector<uint8_t>& blob, const OptText& error) {
        if (error) {
          Patch32(slot, Off(Pos()));
          PutBytes(error->data(), error->size());
          U8(0);
          Align4();
        } else if (!blob.empty()) {
          Align4();
          Patch32(slot, Off(Pos()));
          PutBytes(blob.data(), blob.size());
          Align4();
        }
      };
      entry(vertex, sh.vertex_blob, sh.vertex_error);
      entry(pixel, sh.pixel_blob, sh.pixel_error);
    }
  }

  void Tags() {
    const TagsDef& t = b_.tags;
    // Each distinct tag once; asset records refer to the same texts, so that the loader's
    // pointer comparison finds them.
    std::vector<std::string> all;
    std::unordered_map<std::string, bool> seen;
    auto add = [&](const std::string& s) {
      if (seen.emplace(s, true).second) all.push_back(s);
    };
    for (const auto& s : t.extra_tags)
      add(s);
    for (const auto& a : t.assets) {
      for (const auto& s : a.tags)
        add(s);
    }
    U32(t.version);
    U32(static_cast<uint32_t>(all.size()));
    for (const auto& s : all)
      Text(s);
    size_t slots = ListHead(t.assets.size());
    for (size_t i = 0; i < t.assets.size(); ++i) {
      const auto& a = t.assets[i];
      if (a.index < 0 || a.index > 0xFFFFFF) return Fail("tagged asset index out of range");
      SetSlot(slots, i);
      U32((static_cast<uint32_t>(a.type) << 24) | static_cast<uint32_t>(a.index));
      U32(static_cast<uint32_t>(a.tags.size()));
      for (const auto& s : a.tags)
        Text(s);
    }
  }

  // A field naming a texture-page entry: patched once TPAG is placed (-1 writes 0).
  void EntryRef(int32_t index) {
    if (index >= 0) entry_fixups_.push_back({Pos(), static_cast<uint32_t>(index)});
    U32(0);
  }

  void TexturePages() {
    const auto& pages = b_.texture_pages;
    if (pages.empty()) return;
    const bool version2 = b_.header.major_version >= 2;
    size_t slots = ListHead(pages.size());
    std::vector<size_t> data_field(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      SetSlot(slots, i);
      U32(pages[i].flags);
      if (version2) U32(pages[i].extra);
      data_field[i] = Reserve();
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      Align4();
      Patch32(data_field[i], Off(Pos()));
      PutBytes(pages[i].data.data(), pages[i].data.size());
    }
    Align4();
  }

  void TextureEntries() {
    const auto& entries = b_.texture_entries;
    entries_written_ = true;
    if (entries.empty()) return;
    size_t slots = ListHead(entries.size());
    entry_pos_.assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      const TexturePageEntryDef& e = entries[i];
      SetSlot(slots, i);
      entry_pos_[i] = Pos();
      const int16_t fields[] = {e.source_x,     e.source_y,      e.source_width, e.source_height,
                                e.target_x,     e.target_y,      e.target_width, e.target_height,
                                e.frame_width,  e.frame_height,  e.page};
      for (int16_t f : fields)
        U16(static_cast<uint16_t>(f));
    }
    Align4();
  }

  void EmbeddedImages() {
    if (b_.embedded_images.empty()) return;
    U32(b_.embedded_images_version);
    U32(static_cast<uint32_t>(b_.embedded_images.size()));
    for (const auto& image : b_.embedded_images) {
      Text(image.name);
      EntryRef(image.entry);
    }
  }

  void TextureGroups() {
    const auto& groups = b_.texture_groups;
    if (groups.empty()) return;
    U32(b_.texture_groups_version);
    size_t slots = ListHead(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      const TextureGroupDef& g = groups[i];
      SetSlot(slots, i);
      Text(g.name);
      const std::vector<uint32_t>* lists[] = {&g.textures, &g.sprites, &g.skeleton_sprites,
                                              &g.fonts, &g.tilesets};
      size_t fields = Pos();
      for (size_t k = 0; k < 5; ++k)
        U32(0);
      for (size_t k = 0; k < 5; ++k) {
        Patch32(fields + 4 * k, Off(Pos()));
        U32(static_cast<uint32_t>(lists[k]->size()));
        for (uint32_t id : *lists[k])
          U32(id);
      }
    }
  }

  // ---- fix-ups after layout ----
  void PatchEntries() {
    for (const auto& f : entry_fixups_) {
      if (!entries_written_ || f.index >= entry_pos_.size()) {
        return Fail("a record names texture-page entry " + std::to_string(f.index) +
                    ", which is not written");
      }
      Patch32(f.pos, Off(entry_pos_[f.index]));
    }
  }

  void PatchStrings() {
    for (const auto& f : fixups_) {
      if (!strings_written_) return Fail("records refer to texts but no STRG chunk is written");
      // The first pass may meet texts after the STRG chunk; the second pass never does.
      uint32_t at = f.index < string_chars_.size() ? Off(string_chars_[f.index]) : 0;
      Patch32(f.pos, at);
    }
  }

  void PatchOccurrences() {
    for (const auto& ch : chains_) {
      const auto& refs = *ch.refs;
      std::vector<int64_t> addr(refs.size());
      for (size_t k = 0; k < refs.size(); ++k) {
        const CodeRef& r = refs[k];
        if (r.code < 0 || static_cast<size_t>(r.code) >= code_pos_.size() ||
            code_pos_[r.code] < 0) {
          return Fail("occurrence of " + ch.name + " names a code entry that is not written");
        }
        // The patched word lies at the occurrence (FUNC, new layout) or 4 bytes after it.
        uint32_t word_at = (ch.function && NewCodeFormat()) ? 0 : 4;
        if (uint64_t{r.offset} + word_at + 4 > b_.code_entries[r.code].bytecode.size()) {
          return Fail("occurrence of " + ch.name + " lies outside its code entry");
        }
        addr[k] = code_pos_[r.code] + r.offset;
      }
      Patch32(ch.first_field, Off(static_cast<size_t>(addr[0])));
      for (size_t k = 0; k < refs.size(); ++k) {
        int64_t dist = k + 1 < refs.size() ? addr[k + 1] - addr[k] : 0;
        size_t word = static_cast<size_t>(addr[k]) + ((ch.function && NewCodeFormat()) ? 0 : 4);
        if (ch.function) {
          if (dist < INT32_MIN || dist > INT32_MAX) return Fail("occurrences too far apart");
          Patch32(word, static_cast<uint32_t>(static_cast<int32_t>(dist)));
          continue;
        }
        // Variables keep the word's top bits: the distance fits a signed 28-bit (29 in the old
        // layout) field.
        int bits = NewCodeFormat() ? 28 : 29;
        int64_t lim = int64_t{1} << (bits - 1);
        if (dist < -lim || dist >= lim) return Fail("occurrences of " + ch.name + " too far apart");
        uint32_t mask = (uint32_t{1} << bits) - 1;
        uint32_t old = Read32(word);
        Patch32(word, (old & ~mask) | (static_cast<uint32_t>(dist) & mask));
      }
    }
  }

  struct Fixup {
    size_t pos;
    uint32_t index;
  };

  const GameDataBuilder& b_;
  std::vector<uint8_t> out_;                         // the file being laid out
  std::vector<std::string> strings_;                 // string table, in index order
  std::unordered_map<std::string, uint32_t> index_;  // text -> string index
  std::vector<Fixup> fixups_;                        // text fields to patch
  std::vector<size_t> string_chars_;                 // file position of each text's characters
  bool strings_written_ = false;                     // STRG laid out in this pass
  std::vector<int64_t> code_pos_;                    // file position of each entry's bytecode
  std::vector<OccurrenceChain> chains_;              // occurrence chains to patch
  std::vector<Fixup> entry_fixups_;                  // texture-page entry fields to patch
  std::vector<size_t> entry_pos_;                    // file position of each TPAG record
  bool entries_written_ = false;                     // TPAG laid out in this pass
  std::string error_;                                // first error of the pass
};

std::vector<uint8_t> RawHeader(int32_t width, int32_t height, uint32_t type) {
  std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height), type}) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

bool PixelCountIs(int32_t width, int32_t height, size_t count) {
  return width >= 0 && height >= 0 && uint64_t(width) * uint64_t(height) == count;
}

}  // namespace

std::vector<uint8_t> RawImage32(int32_t width, int32_t height, std::span<const uint32_t> pixels) {
  if (!PixelCountIs(width, height, pixels.size())) return {};
  std::vector<uint8_t> out = RawHeader(width, height, 0);
  for (uint32_t p : pixels) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(p >> (8 * i)));
  }
  return out;
}

std::vector<uint8_t> RawImage16(int32_t width, int32_t height, std::span<const uint16_t> pixels) {
  if (!PixelCountIs(width, height, pixels.size())) return {};
  std::vector<uint8_t> out = RawHeader(width, height, 1);
  for (uint16_t p : pixels) {
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 8));
  }
  return out;
}

Tag MakeTag(std::string_view text) {
  Tag t{' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < text.size(); ++i)
    t[i] = text[i];
  return t;
}

std::string TagText(const Tag& tag) {
  return std::string(tag.data(), 4);
}

std::vector<uint8_t> WriteAudioGroupFile(const AudioEntries& entries,
                                         const AudioGroupFaults& faults) {
  GameDataBuilder none;
  Writer w(none, {});
  w.Form();
  w.PublicChunk("AUDO", [&] { w.AudioData(entries, 0); });
  w.FinishForm();
  std::vector<uint8_t> bytes = std::move(w.bytes());
  auto put = [&bytes](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto get = [&bytes](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
    return v;
  };
  // Sizes first: they are found through the offsets as written.
  for (const auto& [index, size] : faults.entry_sizes)
    if (index < entries.size() && entries[index]) put(get(20 + 4 * index), size);
  for (const auto& [index, offset] : faults.entry_offsets)
    if (index < entries.size()) put(20 + 4 * index, offset);
  if (faults.tag) std::memcpy(bytes.data() + 8, faults.tag->data(), 4);
  if (faults.audo_length) put(12, *faults.audo_length);
  if (faults.truncate_to && *faults.truncate_to < bytes.size()) bytes.resize(*faults.truncate_to);
  return bytes;
}

std::span<const Tag> DefaultChunkOrder() {
  return kDefaultOrder;
}

int32_t GameDataBuilder::AddCodeEntries(std::span<const std::string_view> names) {
  auto first = static_cast<int32_t>(code_entries.size());
  for (auto n : names)
    code_entries.push_back({.name = std::string(n)});
  return first;
}

int32_t GameDataBuilder::AddVariableNames(std::span<const std::string_view> names, int32_t kind) {
  auto first = static_cast<int32_t>(variables.variables.size());
  for (auto n : names) {
    auto id = static_cast<int32_t>(variables.variables.size());
    variables.variables.push_back({.name = std::string(n), .kind = kind, .id = id});
  }
  return first;
}

int32_t GameDataBuilder::AddFunctionNames(std::span<const std::string_view> names) {
  auto first = static_cast<int32_t>(functions.size());
  for (auto n : names)
    functions.push_back({.name = std::string(n)});
  return first;
}

uint32_t GameDataBuilder::AddString(std::string_view text) {
  for (size_t i = 0; i < extra_strings_.size(); ++i) {
    if (extra_strings_[i] == text) return static_cast<uint32_t>(i);
  }
  extra_strings_.emplace_back(text);
  return static_cast<uint32_t>(extra_strings_.size() - 1);
}

void GameDataBuilder::SetRawChunk(std::string_view tag, std::vector<uint8_t> body) {
  raw_bodies_[MakeTag(tag)] = std::move(body);
}

void GameDataBuilder::AppendRawChunk(std::string_view tag, std::vector<uint8_t> body) {
  appended_.emplace_back(MakeTag(tag), std::move(body));
}

void GameDataBuilder::SetChunkOrder(std::vector<Tag> order) {
  order_ = std::move(order);
}

BuildOutput GameDataBuilder::WriteToMemory() const {
  std::span<const Tag> order = order_ ? std::span<const Tag>(*order_) : DefaultChunkOrder();
  // First pass finds every text; the second writes them all into the string table's slot.
  Writer first(*this, extra_strings_);
  first.Run(order, raw_bodies_, appended_);
  BuildOutput result;
  if (!first.error().empty()) {
    result.error = first.error();
    return result;
  }
  Writer second(*this, first.strings());
  second.Run(order, raw_bodies_, appended_);
  if (!second.error().empty()) {
    result.error = second.error();
    return result;
  }
  result.bytes = std::move(second.bytes());
  if (form_length_override_) {
    uint32_t v = *form_length_override_;
    for (int i = 0; i < 4; ++i)
      result.bytes[4 + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  if (truncate_to_ && *truncate_to_ < result.bytes.size()) result.bytes.resize(*truncate_to_);
  return result;
}

std::string GameDataBuilder::Write(const std::filesystem::path& path) const {
  BuildOutput built = WriteToMemory();
  if (!built.ok()) return built.error;
  // Written beside the target and renamed, so a failed write never leaves a half file.
  std::filesystem::path temp = path;
  temp += ".part";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot open " + temp.string() + " for writing";
  out.write(reinterpret_cast<const char*>(built.bytes.data()),
            static_cast<std::streamsize>(built.bytes.size()));
  out.close();
  std::error_code ec;
  if (!out) {
    std::filesystem::remove(temp, ec);
    return "cannot write " + temp.string();
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return "cannot rename " + temp.string() + " to " + path.string();
  }
  return {};
}

std::string GameDataBuilder::WriteWithAudioGroups(const std::filesystem::path& path) const {
  std::string error = Write(path);
  if (!error.empty()) return error;
  for (const auto& [group, entries] : group_audio) {
    bool used = false;
    for (const SoundDef& s : sounds) used |= !s.empty && s.group == group;
    if (group <= 0 || !used) continue;
    std::vector<uint8_t> bytes = WriteAudioGroupFile(entries);
    std::filesystem::path file = path.parent_path() / ("audiogroup" + std::to_string(group) + ".dat");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return "cannot write " + file.string();
  }
  return {};
}

}  // namespace builder
