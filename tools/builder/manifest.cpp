// Manifest reader: the line-based text form of a game data build, fed into GameDataBuilder.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "builder/builder.h"

namespace builder {

namespace {

// Manifest text is outside input: every failure carries its line and never crashes.
struct ManifestError {
  std::string message;
};
// A failure with its place already in front ("FILE:LINE: text"): raised by included manifests,
// map files and the checks made once the whole manifest is read.
struct LocatedError {
  std::string text;
};

// The lines of a text, numbered from 1, without their line ends.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  size_t pos = 0;
  int number = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (end == text.size() && raw.empty()) break;
    f(number, raw);
    if (end == text.size()) break;
  }
}

bool IsBlankOrComment(std::string_view raw) {
  size_t first = raw.find_first_not_of(" \t");
  return first == std::string_view::npos || raw[first] == '#';
}

// The side of a map cell in pixels.
constexpr int32_t kMapCell = 32;

// The words of one line: the directive, its key=value pairs and its bare words.
class Line {
 public:
  explicit Line(std::string_view text) { Split(text); }

  const std::string& directive() const { return directive_; }
  const std::vector<std::string>& words() const { return words_; }

  bool Has(const std::string& key) const { return pairs_.count(key) != 0; }

  std::string Str(const std::string& key) {
    used_.insert(key);
    return pairs_.at(key);
  }
  std::string Required(const std::string& key) {
    if (!Has(key)) throw ManifestError{directive_ + ": missing " + key + "="};
    return Str(key);
  }
  template <typename T>
  void Get(const std::string& key, T& out) {
    if (Has(key)) out = Number<T>(key, Str(key));
  }
  void GetText(const std::string& key, std::string& out) {
    if (Has(key)) out = Str(key);
  }
  void GetText(const std::string& key, OptText& out) {
    if (Has(key)) out = Str(key);
  }
  void GetBool(const std::string& key, bool& out) {
    if (!Has(key)) return;
    std::string v = Str(key);
    if (v == "1" || v == "true") {
      out = true;
    } else if (v == "0" || v == "false") {
      out = false;
    } else {
      throw ManifestError{key + "=" + v + ": expected true, false, 1 or 0"};
    }
  }
  // Comma-separated list; empty value gives an empty list.
  std::vector<std::string> List(const std::string& key) {
    std::vector<std::string> items;
    if (!Has(key)) return items;
    std::string v = Str(key);
    size_t start = 0;
    while (!v.empty()) {
      size_t comma = v.find(',', start);
      items.push_back(v.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return items;
  }

  // Every key must be known to the directive.
  void Finish() const {
    for (const auto& [key, value] : pairs_) {
      if (!used_.count(key)) throw ManifestError{directive_ + ": unknown key " + key + "="};
    }
  }

  template <typename T>
  static T Number(const std::string& key, const std::string& text) {
    std::string_view s = text;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    if constexpr (std::is_floating_point_v<T>) {
      double d = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (base != 10 || ec != std::errc() || p != s.data() + s.size() || s.empty() ||
          !std::isfinite(d)) {
        throw ManifestError{key + "=" + text + ": not a number"};
      }
      return static_cast<T>(negative ? -d : d);
    } else {
      uint64_t u = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
      if (ec != std::errc() || p != s.data() + s.size() || s.empty()) {
        throw ManifestError{key + "=" + text + ": not an integer"};
      }
      // Range check in 128-bit-free form: compare magnitudes against the type's limits.
      if (negative) {
        if constexpr (std::is_unsigned_v<T>) {
          if (u != 0) throw ManifestError{key + "=" + text + ": out of range"};
          return 0;
        } else {
          if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1) {
            throw ManifestError{key + "=" + text + ": out of range"};
          }
          return static_cast<T>(-static_cast<int64_t>(u - 1) - 1);
        }
      }
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        throw ManifestError{key + "=" + text + ": out of range"};
      }
      return static_cast<T>(u);
    }
  }

 private:
  void Split(std::string_view text) {
    size_t i = 0;
    bool first = true;
    while (true) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
      if (i >= text.size()) break;
      std::string key;
      std::string value;
      bool has_value = false;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '=') {
        if (text[i] == '"') throw ManifestError{"quote outside a value"};
        key += text[i++];
      }
      if (i < text.size() && text[i] == '=') {
        has_value = true;
        ++i;
        if (i < text.size() && text[i] == '"') {
          ++i;
          bool closed = false;
          while (i < text.size()) {
            char c = text[i++];
            if (c == '"') {
              closed = true;
              break;
            }
            if (c == '\\') {
              if (i >= text.size()) break;
              char e = text[i++];
              if (e == 'n') {
                value += '\n';
              } else if (e == 't') {
                value += '\t';
              } else if (e == '\\' || e == '"') {
                value += e;
              } else {
                throw ManifestError{std::string("unknown escape \\") + e};
              }
            } else {
              value += c;
            }
          }
          if (!closed) throw ManifestError{"unterminated quoted value"};
          if (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            throw ManifestError{"text after a quoted value"};
          }
        } else {
          while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            value += text[i++];
        }
      }
      if (first) {
        if (has_value) throw ManifestError{"a line starts with a directive, not " + key + "="};
        directive_ = key;
        first = false;
      } else if (has_value) {
        if (key.empty()) throw ManifestError{"value without a key"};
        if (!pairs_.emplace(key, value).second) throw ManifestError{"repeated key " + key + "="};
      } else {
        words_.push_back(key);
      }
    }
  }

  std::string directive_;
  std::map<std::string, std::string> pairs_;
  std::vector<std::string> words_;
  std::set<std::string> used_;
};

struct AssetTypeName {
  const char* name;
  AssetType type;
};
constexpr AssetTypeName kAssetTypes[] = {
    {"object", AssetType::kObject},         {"sprite", AssetType::kSprite},
    {"sound", AssetType::kSound},           {"room", AssetType::kRoom},
    {"background", AssetType::kBackground}, {"path", AssetType::kPath},
    {"script", AssetType::kScript},         {"font", AssetType::kFont},
    {"timeline", AssetType::kTimeLine},     {"shader", AssetType::kShader},
    {"sequence", AssetType::kSequence},     {"animcurve", AssetType::kAnimationCurve},
};

class Parser {
 public:
  Parser(const std::filesystem::path& base, GameDataBuilder& b) : base_(base), b_(b) {}

  // Reads one manifest's lines; `name` is what its errors show before the line number. A file
  // that is being read is on the include stack, so including it again is a cycle.
  void Run(std::string_view text, const std::string& name) {
    ForEachLine(text, [&](int number, std::string_view raw) {
      if (IsBlankOrComment(raw)) return;
      const std::string where = name + ":" + std::to_string(number);
      where_ = where;
      try {
        Line line(raw);
        Apply(line);
      } catch (const ManifestError& e) {
        throw LocatedError{where + ": " + e.message};
      }
    });
  }
  void EnterFile(const std::filesystem::path& path) { include_stack_.push_back(Canonical(path)); }
  void KeepSources(ManifestSources* sources) { sources_ = sources; }

  // What can only be checked once every line is read: parents named before or after their
  // children, and no parent chain that comes back to where it started.
  void Finish() {
    std::map<size_t, std::string> object_line;
    for (const PendingParent& p : pending_parents_) {
      try {
        b_.objects[p.object].parent = ObjectIndex(p.parent);
      } catch (const ManifestError& e) {
        throw LocatedError{p.where + ": object: " + e.message};
      }
      object_line[p.object] = p.where;
    }
    const size_t count = b_.objects.size();
    for (size_t i = 0; i < count; ++i) {
      std::string chain = b_.objects[i].name;
      int32_t at = b_.objects[i].parent;
      for (size_t steps = 0; at >= 0 && steps <= count; ++steps) {
        chain += " -> " + b_.objects[static_cast<size_t>(at)].name;
        if (static_cast<size_t>(at) == i)
          throw LocatedError{object_line[i] + ": object: parent cycle " + chain};
        at = b_.objects[static_cast<size_t>(at)].parent;
      }
    }
  }

  void Apply(Line& l) {
    const std::string& d = l.directive();
    if (d != "room_order" && !l.words().empty()) {
      throw ManifestError{d + ": unexpected word " + l.words()[0]};
    }
    if (d == "header") {
      Header(l);
    } else if (d == "room_order") {
      std::vector<int32_t> order;
      for (const auto& w : l.words())
        order.push_back(RoomIndex(w));
      b_.header.room_order = order;
    } else if (d == "options") {
      Options(l);
    } else if (d == "constant") {
      OptionConstant c{.name = l.Required("name")};
      l.GetText("value", c.value);
      b_.options.constants.push_back(c);
    } else if (d == "language") {
      LanguageDef lang{.name = l.Required("name")};
      l.GetText("region", lang.region);
      b_.languages.languages.push_back(lang);
    } else if (d == "entry") {
      b_.languages.entry_ids.push_back(l.Required("id"));
    } else if (d == "text") {
      LanguageText(l);
    } else if (d == "extension") {
      ExtensionPackageDef p{.name = l.Required("name")};
      l.GetText("second", p.second_text);
      l.GetText("third", p.third_text);
      b_.extensions.push_back(p);
    } else if (d == "extension_file") {
      if (b_.extensions.empty()) throw ManifestError{"extension_file before any extension"};
      ExtensionFileDef f{.file_name = l.Required("name")};
      l.GetText("init", f.init_name);
      l.GetText("final", f.final_name);
      l.Get("kind", f.kind);
      b_.extensions.back().files.push_back(f);
    } else if (d == "extension_function") {
      ExtensionFunction(l);
    } else if (d == "code") {
      Code(l);
    } else if (d == "local") {
      int32_t code = CodeIndex(l.Required("code"));
      b_.code_entries[code].local_names.push_back(l.Required("name"));
    } else if (d == "script") {
      Script(l);
    } else if (d == "global_init") {
      b_.global_init_codes.push_back(CodeIndex(l.Required("code")));
    } else if (d == "game_end") {
      b_.game_end_codes.push_back(CodeIndex(l.Required("code")));
    } else if (d == "variables") {
      l.Get("globals", b_.variables.global_count);
      l.Get("instances", b_.variables.instance_count);
      l.Get("locals", b_.variables.local_count);
    } else if (d == "variable") {
      VariableDef v{.name = l.Required("name"),
                    .id = static_cast<int32_t>(b_.variables.variables.size())};
      l.Get("kind", v.kind);
      l.Get("id", v.id);
      b_.variables.variables.push_back(v);
    } else if (d == "function") {
      b_.functions.push_back({.name = l.Required("name")});
    } else if (d == "string") {
      b_.AddString(l.Required("text"));
    } else if (d == "room") {
      Room(l);
    } else if (d == "room_instance" || d == "room_background" || d == "room_view" ||
               d == "room_tile" || d == "room_layer" || d == "room_sequences" ||
               d == "layer_tile" || d == "layer_sprite" || d == "layer_sequence") {
      RoomPart(l);
    } else if (d == "object") {
      Object(l);
    } else if (d == "event") {
      ObjectEventDef e{.code = CodeIndex(l.Required("code"))};
      const int32_t object = ObjectIndex(l.Required("object"));
      e.type = Line::Number<int32_t>("type", l.Required("type"));
      if (e.type < 0 || e.type > 63) throw ManifestError{"event: type must be 0 to 63"};
      l.Get("number", e.number);
      b_.objects[static_cast<size_t>(object)].events.push_back(e);
    } else if (d == "font") {
      Font(l);
    } else if (d == "font_glyph") {
      FontGlyph(l);
    } else if (d == "background") {
      Background(l);
    } else if (d == "sprite") {
      Sprite(l);
    } else if (d == "tag") {
      AssetTags(l);
    } else if (d == "timeline") {
      TimeLineDef t;
      l.GetText("name", t.name);
      l.GetBool("empty", t.empty);
      b_.time_lines.push_back(t);
    } else if (d == "moment") {
      if (b_.time_lines.empty()) throw ManifestError{"moment: no timeline declared before it"};
      TimeLineMomentDef m{.step = Line::Number<int32_t>("step", l.Required("step"))};
      if (l.Has("code")) m.code = CodeIndex(l.Str("code"));
      b_.time_lines.back().moments.push_back(m);
    } else if (d == "path" || d == "path_point") {
      PathLine(l);
    } else if (d == "shader") {
      Shader(l);
    } else if (d == "sequence") {
      Sequence(l);
    } else if (d == "sequence_event" || d == "sequence_message" || d == "sequence_moment") {
      SequenceEvents(l);
    } else if (d == "track" || d == "track_tag" || d == "track_resource" || d == "track_key" ||
               d == "key_channel") {
      TrackPart(l);
    } else if (d == "curve") {
      b_.curves.push_back({.name = l.Required("name")});
    } else if (d == "curve_channel") {
      CurveChannel(l);
    } else if (d == "curve_point") {
      CurvePoint(l);
    } else if (d == "texture_page") {
      TexturePage(l);
    } else if (d == "texture_entry") {
      TextureEntry(l);
    } else if (d == "embedded_image") {
      EmbeddedImageDef e;
      l.GetText("name", e.name);
      if (l.Has("entry")) e.entry = EntryIndex(l.Str("entry"));
      b_.embedded_images.push_back(e);
    } else if (d == "embedded_images") {
      l.Get("version", b_.embedded_images_version);
    } else if (d == "texture_group") {
      TextureGroup(l);
    } else if (d == "texture_groups") {
      l.Get("version", b_.texture_groups_version);
    } else if (d == "chunk") {
      RawChunk(l);
    } else if (d == "include") {
      Include(l.Required("file"));
    } else if (d == "sound") {
      Sound(l);
    } else if (d == "audio_group") {
      b_.audio_groups.push_back(l.Required("name"));
    } else if (d == "audio") {
      int32_t group = 0;
      l.Get("group", group);
      if (group < 0) throw ManifestError{"audio: group must not be negative"};
      AudioEntries& entries = group == 0 ? b_.audio : b_.group_audio[group];
      entries.push_back(ReadFile(l.Required("file")));
    } else {
      throw ManifestError{"unknown directive " + d};
    }
    l.Finish();
  }

 private:
  void Header(Line& l) {
    HeaderDef& h = b_.header;
    l.GetText("name", h.name);
    l.GetText("display_name", h.display_name);
    l.GetText("overlay_name", h.overlay_name);
    l.GetText("config", h.config_name);
    l.Get("debugging_off", h.debugging_off);
    l.Get("version", h.version);
    l.Get("major", h.major_version);
    l.Get("game_id", h.game_id);
    l.Get("width", h.window_width);
    l.Get("height", h.window_height);
    l.Get("flags", h.flags);
    l.Get("function_class_mask", h.function_class_mask);
    l.Get("steam_app_id", h.steam_app_id);
    l.Get("last_instance_id", h.last_instance_id);
    l.Get("last_tile_id", h.last_tile_id);
    l.Get("speed", h.game_speed);
    if (l.Has("guid")) {
      // 32 hexadecimal digits, byte by byte in file order.
      std::string g = l.Str("guid");
      if (g.size() != 32) throw ManifestError{"header: guid must be 32 hexadecimal digits"};
      for (size_t i = 0; i < 16; ++i) {
        auto [p, ec] = std::from_chars(g.data() + 2 * i, g.data() + 2 * i + 2, h.guid[i], 16);
        if (ec != std::errc() || p != g.data() + 2 * i + 2) {
          throw ManifestError{"header: guid must be 32 hexadecimal digits"};
        }
      }
    }
  }

  void Options(Line& l) {
    OptionsDef& o = b_.options;
    l.Get("flags", o.flags);
    l.Get("v1", o.value_v1);
    l.Get("window_colour", o.window_colour);
    l.Get("colour_depth", o.colour_depth);
    l.Get("resolution", o.resolution);
    l.Get("frequency", o.frequency);
    l.Get("v2", o.value_v2);
    l.Get("v3", o.value_v3);
    l.Get("v5", o.value_v5);
    if (l.Has("layout")) {
      std::string v = l.Str("layout");
      if (v != "new" && v != "old") throw ManifestError{"options: layout must be new or old"};
      o.old_layout = v == "old";
    }
  }

  // A shader record: GLSL files for its two stages, or an error text in place of either.
  void Shader(Line& l) {
    ShaderDef sh;
    l.GetText("name", sh.name);
    l.GetBool("empty", sh.empty);
    l.Get("type", sh.type);
    if (sh.type > 0x7FFFFFFFu) throw ManifestError{"shader: type must be below 2^31"};
    if (l.Has("extension")) {
      const auto v = Line::Number<uint32_t>("extension", l.Str("extension"));
      if (v < 1 || v > 2) throw ManifestError{"shader: extension must be 1 or 2"};
      sh.extension_version = v;
    }
    if (l.Has("attributes")) sh.attributes = l.List("attributes");
    l.GetText("vertex_error", sh.vertex_error);
    l.GetText("pixel_error", sh.pixel_error);
    if (sh.vertex_error && l.Has("vertex")) throw ManifestError{"shader: vertex and vertex_error both given"};
    if (sh.pixel_error && l.Has("pixel")) throw ManifestError{"shader: pixel and pixel_error both given"};
    if (sh.vertex_error && sh.pixel_error) throw ManifestError{"shader: only one stage can carry an error text"};
    std::vector<std::string> blocks[2];
    auto stage = [&](const char* key, bool vertex, std::vector<uint8_t>* out) {
      if (!l.Has(key)) return;
      const std::vector<uint8_t> text = ReadFile(l.Str(key));
      ShaderBlobResult r = EncodeShaderBlob(
          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), vertex);
      if (!r.error.empty()) throw ManifestError{std::string("shader ") + key + ": " + r.error};
      *out = std::move(r.bytes);
      blocks[vertex ? 0 : 1] = std::move(r.blocks);
    };
    stage("vertex", true, &sh.vertex_blob);
    stage("pixel", false, &sh.pixel_blob);
    // GLSL makes one block of a name both stages declare, bound at one stage's slot: writes to
    // the other stage's copy would never be seen.
    for (const std::string& name : blocks[0])
      for (const std::string& other : blocks[1])
        if (name == other)
          throw ManifestError{"shader: uniform block " + name +
                              " is declared in both stages; give each stage a block of its own"};
    if (sh.vertex_error && !sh.pixel_blob.empty())
      throw ManifestError{"shader: an error text stands for the whole record; give no pixel file"};
    if (sh.pixel_error && !sh.vertex_blob.empty())
      throw ManifestError{"shader: an error text stands for the whole record; give no vertex file"};
    b_.shaders.push_back(std::move(sh));
  }

  void PathLine(Line& l) {
    if (l.directive() == "path") {
      PathDef p;
      l.GetText("name", p.name);
      l.GetBool("empty", p.empty);
      l.Get("kind", p.kind);
      l.GetBool("closed", p.closed);
      l.Get("precision", p.precision);
      if (l.Has("count")) p.point_count = Line::Number<uint32_t>("count", l.Str("count"));
      b_.paths.push_back(p);
      return;
    }
    if (b_.paths.empty()) throw ManifestError{"path_point: no path declared before it"};
    PathPointDef q;
    l.Get("x", q.x);
    l.Get("y", q.y);
    l.Get("speed", q.speed);
    b_.paths.back().points.push_back(q);
  }

  void LanguageText(Line& l) {
    std::string lang = l.Required("language");
    std::string entry = l.Required("entry");
    std::string value = l.Required("value");
    auto& langs = b_.languages.languages;
    auto li = std::find_if(langs.begin(), langs.end(), [&](auto& x) { return x.name == lang; });
    if (li == langs.end()) throw ManifestError{"text: unknown language " + lang};
    auto& ids = b_.languages.entry_ids;
    auto ei = std::find(ids.begin(), ids.end(), entry);
    if (ei == ids.end()) throw ManifestError{"text: unknown entry " + entry};
    size_t k = static_cast<size_t>(ei - ids.begin());
    if (li->texts.size() <= k) li->texts.resize(k + 1);
    li->texts[k] = value;
  }

  void ExtensionFunction(Line& l) {
    if (b_.extensions.empty() || b_.extensions.back().files.empty()) {
      throw ManifestError{"extension_function before any extension_file"};
    }
    ExtensionFunctionDef f{.name = l.Required("name")};
    f.external_name = f.name;
    l.GetText("external", f.external_name);
    l.Get("id", f.id);
    l.Get("kind", f.kind);
    l.Get("return", f.return_type);
    for (const auto& a : l.List("args"))
      f.argument_types.push_back(Line::Number<int32_t>("args", a));
    b_.extensions.back().files.back().functions.push_back(f);
  }

  void Code(Line& l) {
    CodeEntryDef c{.name = l.Required("name")};
    l.Get("locals", c.locals);
    l.Get("args", c.arguments);
    l.Get("arg_flags", c.argument_flags);
    if (c.arguments >= 0x2000 || c.argument_flags >= 8) {
      throw ManifestError{"code: args must be below 8192 and arg_flags below 8"};
    }
    if (l.Has("bytecode")) c.bytecode = ReadFile(l.Str("bytecode"));
    if (code_names_.count(c.name)) throw ManifestError{"code: duplicate name " + c.name};
    code_names_[c.name] = static_cast<int32_t>(b_.code_entries.size());
    b_.code_entries.push_back(std::move(c));
  }

  void Room(Line& l) {
    RoomDef r{.name = l.Required("name")};
    l.GetText("caption", r.caption);
    l.Get("width", r.width);
    l.Get("height", r.height);
    l.Get("speed", r.speed);
    l.GetBool("persistent", r.persistent);
    l.Get("colour", r.colour);
    l.GetBool("show_colour", r.show_colour);
    if (l.Has("creation_code")) r.creation_code = CodeIndex(l.Str("creation_code"));
    l.Get("flags", r.flags);
    l.Get("version", r.record_version);
    RoomPhysics(l, r);
    if (r.record_version < 1 || r.record_version > 3) {
      throw ManifestError{"room: version must be 1, 2 or 3"};
    }
    l.GetBool("physics", r.physics);
    l.Get("gravity_x", r.gravity_x);
    l.Get("gravity_y", r.gravity_y);
    l.Get("pixels_to_metres", r.pixels_to_metres);
    if (room_names_.count(r.name)) throw ManifestError{"room: duplicate name " + r.name};
    std::string map;
    l.GetText("map", map);
    if (!map.empty()) {
      // A map holds layers: the room takes the layered record unless it names one.
      if (!l.Has("version")) r.record_version = 2;
      if (r.record_version < 2) throw ManifestError{"room: a map needs version 2 or 3"};
      RoomMap(r, map);
    }
    room_names_[r.name] = static_cast<int32_t>(b_.rooms.size());
    b_.rooms.push_back(std::move(r));
    if (sources_ != nullptr) sources_->rooms.push_back(where_);
  }

  // The parts of a room record: each line names its room (declared before); layer_* lines
  // belong to the last room_layer.
  void RoomPart(Line& l) {
    const std::string& d = l.directive();
    if (d == "layer_tile" || d == "layer_sprite" || d == "layer_sequence") return LayerAsset(l);
    RoomDef& room = b_.rooms[static_cast<size_t>(RoomIndex(l.Required("room")))];
    if (d == "room_instance") {
      RoomInstanceDef in;
      l.Get("x", in.x);
      l.Get("y", in.y);
      in.object = ObjectIndex(l.Required("object"));
      in.id = Line::Number<int32_t>("id", l.Required("id"));
      max_instance_id_ = std::max(max_instance_id_, in.id);
      if (l.Has("creation_code")) in.creation_code = CodeIndex(l.Str("creation_code"));
      if (l.Has("pre_create_code")) in.pre_create_code = CodeIndex(l.Str("pre_create_code"));
      l.Get("scale_x", in.scale_x);
      l.Get("scale_y", in.scale_y);
      l.Get("image_speed", in.image_speed);
      l.Get("image_index", in.image_index);
      l.Get("colour", in.colour);
      l.Get("angle", in.angle);
      room.instances.push_back(in);
    } else if (d == "room_background") {
      RoomBackgroundDef g;
      l.GetBool("visible", g.visible);
      l.GetBool("foreground", g.foreground);
      l.Get("background", g.background);
      l.Get("x", g.x);
      l.Get("y", g.y);
      l.GetBool("htiled", g.htiled);
      l.GetBool("vtiled", g.vtiled);
      l.Get("hspeed", g.hspeed);
      l.Get("vspeed", g.vspeed);
      l.GetBool("stretch", g.stretch);
      room.backgrounds.push_back(g);
    } else if (d == "room_view") {
      RoomViewDef v;
      l.GetBool("visible", v.visible);
      l.Get("x", v.x);
      l.Get("y", v.y);
      l.Get("width", v.width);
      l.Get("height", v.height);
      l.Get("port_x", v.port_x);
      l.Get("port_y", v.port_y);
      l.Get("port_width", v.port_width);
      l.Get("port_height", v.port_height);
      l.Get("hborder", v.hborder);
      l.Get("vborder", v.vborder);
      l.Get("hspeed", v.hspeed);
      l.Get("vspeed", v.vspeed);
      if (l.Has("follow")) v.follow = ObjectIndex(l.Str("follow"));
      room.views.push_back(v);
    } else if (d == "room_tile") {
      room.tiles.push_back(Tile(l));
    } else if (d == "room_sequences") {
      for (const auto& w : l.List("ids"))
        room.sequences.push_back(Line::Number<int32_t>("ids", w));
    } else {
      RoomLayerDef layer = Layer(l, "room_layer");
      if (room.record_version < 2) throw ManifestError{"room_layer: the room's version is 1"};
      room.layers.push_back(std::move(layer));
    }
  }

  // A layer's keys (room_layer, and the layer lines of a map file).
  static RoomLayerDef Layer(Line& l, const std::string& what) {
    RoomLayerDef layer;
    l.GetText("name", layer.name);
    layer.id = Line::Number<int32_t>("id", l.Required("id"));
    const std::string kind = l.Required("kind");
    const char* kinds[] = {"background", "instances", "assets", "tiles"};
    layer.kind = 0;
    for (int k = 0; k < 4; ++k) {
      if (kind == kinds[k]) layer.kind = k + 1;
    }
    if (layer.kind == 0)
      throw ManifestError{what + ": kind must be background, instances, assets or tiles"};
    l.Get("depth", layer.depth);
    l.Get("x", layer.x);
    l.Get("y", layer.y);
    l.Get("hspeed", layer.hspeed);
    l.Get("vspeed", layer.vspeed);
    l.GetBool("visible", layer.visible);
    if (layer.kind == 1) {
      l.GetBool("background_visible", layer.background_visible);
      l.GetBool("foreground", layer.foreground);
      l.Get("sprite", layer.sprite);
      l.GetBool("htiled", layer.htiled);
      l.GetBool("vtiled", layer.vtiled);
      l.GetBool("stretch", layer.stretch);
      l.Get("colour", layer.colour);
      l.Get("image_index", layer.image_index);
      l.Get("image_speed", layer.image_speed);
      l.Get("speed_type", layer.speed_type);
    } else if (layer.kind == 2) {
      for (const auto& w : l.List("ids"))
        layer.instance_ids.push_back(Line::Number<int32_t>("ids", w));
    } else if (layer.kind == 4) {
      l.Get("tileset", layer.tileset);
      l.Get("width", layer.width);
      l.Get("height", layer.height);
      for (const auto& w : l.List("cells"))
        layer.cells.push_back(Line::Number<uint32_t>("cells", w));
      if (layer.width < 0 || layer.height < 0 ||
          layer.cells.size() != size_t(layer.width) * size_t(layer.height))
        throw ManifestError{what + ": cells must list width x height tile words"};
    }
    return layer;
  }

  RoomTileDef Tile(Line& l) {
    RoomTileDef t;
    l.Get("x", t.x);
    l.Get("y", t.y);
    l.Get("background", t.background);
    l.Get("source_x", t.source_x);
    l.Get("source_y", t.source_y);
    l.Get("width", t.width);
    l.Get("height", t.height);
    l.Get("depth", t.depth);
    l.Get("id", t.id);
    l.Get("scale_x", t.scale_x);
    l.Get("scale_y", t.scale_y);
    l.Get("colour", t.colour);
    return t;
  }

  void LayerAsset(Line& l) {
    const std::string& d = l.directive();
    if (b_.rooms.empty() || b_.rooms.back().layers.empty() ||
        b_.rooms.back().layers.back().kind != 3)
      throw ManifestError{d + ": no assets room_layer declared before it"};
    RoomLayerDef* layer = &b_.rooms.back().layers.back();
    if (d == "layer_tile") {
      RoomTileDef t = Tile(l);
      layer->tiles.push_back(t);
      return;
    }
    RoomAssetDef a;
    l.GetText("name", a.name);
    l.Get(d == "layer_sprite" ? "sprite" : "sequence", a.asset);
    l.Get("x", a.x);
    l.Get("y", a.y);
    l.Get("scale_x", a.scale_x);
    l.Get("scale_y", a.scale_y);
    l.Get("colour", a.colour);
    l.Get("speed", a.speed);
    l.Get("speed_type", a.speed_type);
    l.Get(d == "layer_sprite" ? "image_index" : "head_position", a.frame);
    l.Get("angle", a.angle);
    (d == "layer_sprite" ? layer->sprites : layer->sequences).push_back(a);
  }

  void Font(Line& l) {
    FontDef f{.name = l.Required("name")};
    l.GetText("face", f.face);
    l.Get("size", f.size);
    l.GetBool("bold", f.bold);
    l.GetBool("italic", f.italic);
    l.Get("first", f.first);
    l.Get("last", f.last);
    l.Get("charset", f.charset);
    bool aa = true;
    l.GetBool("antialias", aa);
    f.antialias = aa ? 1 : 0;
    if (f.size < 0) throw ManifestError{"font: size must not be negative"};
    if (l.Has("entry")) f.texture_entry = EntryIndex(l.Str("entry"));
    b_.fonts.push_back(f);
  }

  // One glyph of the last font: its rectangle inside the font's texture entry, its advance and
  // drawing offset. The loader needs ascending characters, so the order is checked here.
  void FontGlyph(Line& l) {
    if (b_.fonts.empty()) throw ManifestError{"font_glyph: no font declared before it"};
    FontGlyphDef g{.character = Line::Number<uint16_t>("char", l.Required("char"))};
    l.Get("x", g.x);
    l.Get("y", g.y);
    l.Get("width", g.width);
    l.Get("height", g.height);
    l.Get("shift", g.shift);
    l.Get("offset", g.offset);
    std::vector<FontGlyphDef>& glyphs = b_.fonts.back().glyphs;
    if (!glyphs.empty() && g.character <= glyphs.back().character) {
      throw ManifestError{"font_glyph: character " + std::to_string(g.character) +
                          " does not ascend after " + std::to_string(glyphs.back().character)};
    }
    glyphs.push_back(g);
  }

  // A script slot: a named script running a code entry, or an absent slot (offset 0) that
  // keeps the indices of the scripts after it.
  void Script(Line& l) {
    bool empty = false;
    l.GetBool("empty", empty);
    if (empty) {
      if (l.Has("name") || l.Has("code"))
        throw ManifestError{"script: empty=1 takes neither name= nor code="};
      b_.scripts.push_back({.empty = true});
      return;
    }
    b_.scripts.push_back(
        {.name = l.Required("name"), .code_index = CodeIndex(l.Required("code"))});
  }

  void Background(Line& l) {
    BackgroundDef g{.name = l.Required("name")};
    l.GetBool("transparent", g.transparent);
    l.GetBool("smooth", g.smooth);
    l.GetBool("preload", g.preload);
    if (l.Has("entry")) g.texture_entry = EntryIndex(l.Str("entry"));
    b_.backgrounds.push_back(g);
  }

  // A sprite from PNG frame images packed on a page of its own (trimmed unless trim=false).
  void Sprite(Line& l) {
    SpriteDef d;
    l.GetBool("empty", d.empty);
    if (!d.empty || l.Has("name")) d.name = l.Required("name");
    l.Get("origin_x", d.origin_x);
    l.Get("origin_y", d.origin_y);
    l.Get("collision", d.collision_kind);
    l.Get("bbox_mode", d.bbox_mode);
    l.GetBool("transparent", d.transparent);
    l.GetBool("smooth", d.smooth);
    l.GetBool("preload", d.preload);
    l.GetBool("extended", d.extended);
    l.Get("speed", d.speed);
    l.Get("speed_type", d.speed_type);
    l.Get("record_version", d.record_version);
    bool trim = true;
    l.GetBool("trim", trim);
    if (l.Has("vector")) {
      // A vector sprite: the ".kzs" file's block as the record's body (extended form, kind 1).
      d.vector_block = ReadFile(l.Str("vector"));
      d.kind = 1;
      d.extended = true;
      l.Get("width", d.width);
      l.Get("height", d.height);
    }
    if (l.Has("skeleton_json")) {
      // A skeleton sprite (extended form, kind 2): its JSON and atlas texts and page images.
      const std::vector<uint8_t> json = ReadFile(l.Str("skeleton_json"));
      d.skeleton_json.assign(json.begin(), json.end());
      if (l.Has("skeleton_atlas")) {
        const std::vector<uint8_t> atlas = ReadFile(l.Str("skeleton_atlas"));
        d.skeleton_atlas.assign(atlas.begin(), atlas.end());
      }
      if (l.Has("skeleton_pages")) {
        for (const auto& file : l.List("skeleton_pages"))
          d.skeleton_textures.push_back(ReadFile(file));
      }
      l.Get("skeleton_version", d.skeleton_version);
      if (d.skeleton_version < 1 || d.skeleton_version > 2)
        throw ManifestError{"sprite: skeleton_version must be 1 or 2"};
      d.kind = 2;
      d.extended = true;
      l.Get("width", d.width);
      l.Get("height", d.height);
    }
    std::vector<PackImage> frames;
    if (l.Has("images")) {
      for (const auto& file : l.List("images")) {
        PackImage image;
        if (!DecodePng(ReadFile(file), &image))
          throw ManifestError{"sprite: " + file + " is not a readable PNG image"};
        frames.push_back(std::move(image));
      }
    }
    if (!frames.empty()) {
      const std::string error = PackSprite(b_, d, frames, trim);
      if (!error.empty()) throw ManifestError{error};
    }
    b_.sprites.push_back(d);
    if (sources_ != nullptr) sources_->sprites.push_back(where_);
  }

  // A sequence: the next one of the sequence table, or with sprite= the one a declared sprite
  // carries. The sequence_*, track* and key_channel lines that follow belong to it.
  void Sequence(Line& l) {
    SequenceDef q;
    l.GetText("name", q.name);
    l.GetBool("empty", q.empty);
    l.Get("loopmode", q.loopmode);
    l.Get("speed", q.speed);
    l.Get("speed_type", q.speed_type);
    l.Get("length", q.length);
    l.Get("xorigin", q.xorigin);
    l.Get("yorigin", q.yorigin);
    l.Get("volume", q.volume);
    track_path_.clear();
    if (!l.Has("sprite")) {
      b_.sequences.push_back(q);
      sequence_owner_ = kTableSequence;
      return;
    }
    const auto index = Line::Number<int32_t>("sprite", l.Str("sprite"));
    if (index < 0 || static_cast<size_t>(index) >= b_.sprites.size())
      throw ManifestError{"sequence: sprite " + std::to_string(index) + " is not declared"};
    SpriteDef& sprite = b_.sprites[static_cast<size_t>(index)];
    // Only the extended record of version 2 and later has room for a sequence.
    if (!sprite.extended || sprite.record_version < 2)
      throw ManifestError{"sequence: sprite " + sprite.name +
                          " needs extended=true and record_version=2 or more"};
    if (sprite.sequence) throw ManifestError{"sequence: sprite " + sprite.name + " has one"};
    sprite.sequence = std::make_shared<SequenceDef>(q);
    sequence_owner_ = index;
  }

  SequenceDef& CurrentSequence(const std::string& d) {
    if (sequence_owner_ == kNoSequence) throw ManifestError{d + ": no sequence declared before it"};
    if (sequence_owner_ == kTableSequence) return b_.sequences.back();
    return *b_.sprites[static_cast<size_t>(sequence_owner_)].sequence;
  }

  // Event functions, message keyframes and moment keyframes of the sequence. A message or moment
  // line with frame= starts a keyframe; one without it adds a channel to the last keyframe.
  void SequenceEvents(Line& l) {
    const std::string& d = l.directive();
    SequenceDef& q = CurrentSequence(d);
    if (d == "sequence_event") {
      SequenceEventFunctionDef e{.event = Line::Number<int32_t>("event", l.Required("event"))};
      l.GetText("function", e.function);
      q.event_functions.push_back(e);
      return;
    }
    int32_t channel = 0;
    l.Get("channel", channel);
    auto keyframe = [&](auto& list) -> auto& {
      if (l.Has("frame")) {
        list.emplace_back();
        list.back().frame = Line::Number<float>("frame", l.Str("frame"));
        l.Get("length", list.back().length);
        l.GetBool("stretch", list.back().stretch);
        l.GetBool("disabled", list.back().disabled);
      } else if (list.empty()) {
        throw ManifestError{d + ": missing frame="};
      }
      return list.back();
    };
    if (d == "sequence_message") {
      std::vector<OptText> texts;
      for (const std::string& m : l.List("messages"))
        texts.emplace_back(m);
      keyframe(q.messages).channels.emplace_back(channel, std::move(texts));
    } else {
      OptText function;
      l.GetText("function", function);
      keyframe(q.moments).channels.emplace_back(channel, function);
    }
  }

  // The list the tracks of a level go into: the sequence's own tracks at level 0, else the
  // sub-tracks of the last track declared one level up.
  std::vector<TrackDef>& TrackList(SequenceDef& q, size_t level) {
    std::vector<TrackDef>* list = &q.tracks;
    for (size_t k = 0; k < level; ++k)
      list = &(*list)[track_path_[k]].tracks;
    return *list;
  }

  // One channel entry of a track keyframe; numbers name assets by index.
  static SequenceKeyDef TrackChannel(Line& l) {
    SequenceKeyDef k;
    l.Get("channel", k.channel);
    l.Get("sprite", k.sprite);
    l.Get("sound", k.sound);
    l.Get("emitter", k.emitter);
    l.Get("mode", k.mode);
    l.Get("value", k.value);
    l.Get("colour", k.colour);
    l.Get("curve", k.curve_index);
    l.Get("bool", k.bool_word);
    l.GetText("text", k.text);
    l.Get("sequence", k.sequence);
    l.Get("image_index", k.image_index);
    l.Get("object", k.object);
    return k;
  }

  // Tracks (level= nests them), their tags, curve resources, keyframes and further channels.
  void TrackPart(Line& l) {
    const std::string& d = l.directive();
    SequenceDef& q = CurrentSequence(d);
    if (d == "track") {
      TrackDef t;
      l.GetText("model", t.model);
      l.GetText("name", t.name);
      l.Get("sub_type", t.sub_type);
      l.Get("traits", t.traits);
      l.GetBool("exclusive", t.exclusive);
      l.Get("interpolation", t.interpolation);
      int32_t level = 0;
      l.Get("level", level);
      if (level < 0 || static_cast<size_t>(level) > track_path_.size())
        throw ManifestError{"track: level " + std::to_string(level) + " has no track above it"};
      track_path_.resize(static_cast<size_t>(level));
      std::vector<TrackDef>& list = TrackList(q, track_path_.size());
      track_path_.push_back(list.size());
      list.push_back(std::move(t));
      return;
    }
    if (track_path_.empty()) throw ManifestError{d + ": no track declared before it"};
    TrackDef& t = TrackList(q, track_path_.size() - 1)[track_path_.back()];
    if (d == "track_tag") {
      SequenceTagDef tag;
      l.Get("kind", tag.kind);
      l.Get("linked", tag.linked);
      t.tags.push_back(tag);
    } else if (d == "track_resource") {
      // An embedded curve, copied from a curve declared before.
      SequenceResourceDef r;
      l.GetText("type", r.type);
      if (l.Has("curve")) {
        const auto c = Line::Number<int32_t>("curve", l.Str("curve"));
        if (c < 0 || static_cast<size_t>(c) >= b_.curves.size())
          throw ManifestError{"track_resource: curve " + std::to_string(c) + " is not declared"};
        r.curve = b_.curves[static_cast<size_t>(c)];
      }
      t.resources.push_back(std::move(r));
    } else if (d == "track_key") {
      SequenceKeyframeDef k{.frame = Line::Number<float>("frame", l.Required("frame"))};
      l.Get("length", k.length);
      l.GetBool("stretch", k.stretch);
      l.GetBool("disabled", k.disabled);
      k.channels.push_back(TrackChannel(l));
      t.keys.push_back(std::move(k));
    } else {
      if (t.keys.empty()) throw ManifestError{"key_channel: no track_key declared before it"};
      t.keys.back().channels.push_back(TrackChannel(l));
    }
  }

  void CurveChannel(Line& l) {
    if (b_.curves.empty()) throw ManifestError{"curve_channel: no curve declared before it"};
    CurveChannelDef c;
    l.GetText("name", c.name);
    l.Get("type", c.type);
    l.Get("iterations", c.iterations);
    b_.curves.back().channels.push_back(c);
  }

  void CurvePoint(Line& l) {
    if (b_.curves.empty() || b_.curves.back().channels.empty())
      throw ManifestError{"curve_point: no curve_channel declared before it"};
    CurvePointDef p;
    l.Get("posx", p.posx);
    l.Get("value", p.value);
    l.Get("in_x", p.in_x);
    l.Get("in_y", p.in_y);
    l.Get("out_x", p.out_x);
    l.Get("out_y", p.out_y);
    b_.curves.back().channels.back().points.push_back(p);
  }

  void AssetTags(Line& l) {
    AssetTagsDef a;
    std::string type = l.Required("type");
    bool found = false;
    for (const auto& t : kAssetTypes) {
      if (type == t.name) {
        a.type = t.type;
        found = true;
      }
    }
    if (!found) throw ManifestError{"tag: unknown asset type " + type};
    a.index = Line::Number<int32_t>("index", l.Required("index"));
    if (a.index < 0 || a.index > 0xFFFFFF) throw ManifestError{"tag: index out of range"};
    a.tags = l.List("tags");
    for (const auto& t : a.tags) {
      if (t.empty()) throw ManifestError{"tag: empty tag"};
    }
    b_.tags.assets.push_back(a);
  }

  void Sound(Line& l) {
    SoundDef s;
    l.GetBool("empty", s.empty);
    if (!s.empty) s.name = l.Required("name");
    l.Get("kind", s.kind);
    l.GetText("file", s.file_name);
    l.Get("volume", s.volume);
    l.Get("group", s.group);
    l.Get("data", s.data_index);
    b_.sounds.push_back(s);
    if (sources_ != nullptr) sources_->sounds.push_back(where_);
  }

  void RawChunk(Line& l) {
    std::string tag = l.Required("tag");
    if (tag.size() != 4) throw ManifestError{"chunk: tag must be four characters"};
    for (char c : tag) {
      if (c < 0x20 || c > 0x7E) throw ManifestError{"chunk: tag must be printable ASCII"};
    }
    std::vector<uint8_t> body = ReadFile(l.Required("file"));
    auto order = DefaultChunkOrder();
    bool known = std::find(order.begin(), order.end(), MakeTag(tag)) != order.end();
    if (known) {
      b_.SetRawChunk(tag, std::move(body));
    } else {
      b_.AppendRawChunk(tag, std::move(body));
    }
  }

  // A page from an image file taken as it is, or a "RAW " page of one colour or of raw pixels.
  void TexturePage(Line& l) {
    TexturePageDef p;
    l.Get("flags", p.flags);
    l.Get("extra", p.extra);
    if (l.Has("file")) {
      if (l.Has("raw")) throw ManifestError{"texture_page: file= and raw= exclude each other"};
      p.data = ReadFile(l.Str("file"));
      b_.texture_pages.push_back(std::move(p));
      return;
    }
    const std::string raw = l.Required("raw");
    if (raw != "32" && raw != "16") throw ManifestError{"texture_page: raw must be 32 or 16"};
    const int32_t w = Line::Number<int32_t>("width", l.Required("width"));
    const int32_t h = Line::Number<int32_t>("height", l.Required("height"));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
      throw ManifestError{"texture_page: width and height must be 1 to 16384"};
    }
    const size_t count = size_t(w) * size_t(h);
    const size_t pixel_size = raw == "32" ? 4 : 2;
    std::vector<uint8_t> pixels;
    if (l.Has("pixels")) {
      if (l.Has("colour")) throw ManifestError{"texture_page: pixels= and colour= exclude each other"};
      pixels = ReadFile(l.Str("pixels"));
      if (pixels.size() != count * pixel_size) {
        throw ManifestError{"texture_page: the pixel file does not hold width x height pixels"};
      }
    } else {
      uint32_t colour = 0xFFFFFFFF;
      l.Get("colour", colour);
      for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < pixel_size; ++k)
          pixels.push_back(static_cast<uint8_t>(colour >> (8 * k)));
      }
    }
    if (raw == "32") {
      std::vector<uint32_t> words(count);
      std::memcpy(words.data(), pixels.data(), pixels.size());
      p.data = RawImage32(w, h, words);
    } else {
      std::vector<uint16_t> words(count);
      std::memcpy(words.data(), pixels.data(), pixels.size());
      p.data = RawImage16(w, h, words);
    }
    b_.texture_pages.push_back(std::move(p));
  }

  void TextureEntry(Line& l) {
    TexturePageEntryDef e;
    std::string name;
    l.GetText("name", name);
    l.Get("page", e.page);
    l.Get("x", e.source_x);
    l.Get("y", e.source_y);
    l.Get("width", e.source_width);
    l.Get("height", e.source_height);
    // Untrimmed by default: the stored image covers the whole frame.
    e.target_width = e.frame_width = e.source_width;
    e.target_height = e.frame_height = e.source_height;
    l.Get("target_x", e.target_x);
    l.Get("target_y", e.target_y);
    l.Get("target_width", e.target_width);
    l.Get("target_height", e.target_height);
    l.Get("frame_width", e.frame_width);
    l.Get("frame_height", e.frame_height);
    if (!name.empty() && !entry_names_.emplace(name, b_.texture_entries.size()).second) {
      throw ManifestError{"texture_entry: duplicate name " + name};
    }
    b_.texture_entries.push_back(e);
  }

  void TextureGroup(Line& l) {
    TextureGroupDef g{.name = l.Required("name")};
    auto ids = [&](const char* key, std::vector<uint32_t>& out) {
      for (const auto& item : l.List(key))
        out.push_back(Line::Number<uint32_t>(key, item));
    };
    ids("textures", g.textures);
    ids("sprites", g.sprites);
    ids("skeleton_sprites", g.skeleton_sprites);
    ids("fonts", g.fonts);
    ids("tilesets", g.tilesets);
    b_.texture_groups.push_back(g);
  }

  // A texture-page entry reference: a declared entry's name or its index.
  int32_t EntryIndex(const std::string& text) {
    auto it = entry_names_.find(text);
    if (it != entry_names_.end()) return static_cast<int32_t>(it->second);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
      auto v = Line::Number<int32_t>("entry", text);
      if (static_cast<size_t>(v) >= b_.texture_entries.size()) {
        throw ManifestError{"entry index " + text + " names no texture_entry"};
      }
      return v;
    }
    throw ManifestError{"unknown texture_entry " + text};
  }

  // A code reference: a declared code entry's name or its index.
  int32_t CodeIndex(const std::string& text) {
    auto it = code_names_.find(text);
    if (it != code_names_.end()) return it->second;
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
      auto v = Line::Number<int32_t>("code", text);
      if (v < -1 || v >= static_cast<int32_t>(b_.code_entries.size())) {
        throw ManifestError{"code index " + text + " names no code entry"};
      }
      return v;
    }
    throw ManifestError{"unknown code entry " + text};
  }

  void Object(Line& l) {
    ObjectDef o{.name = l.Required("name")};
    l.Get("sprite", o.sprite);
    l.GetBool("visible", o.visible);
    l.GetBool("solid", o.solid);
    l.Get("depth", o.depth);
    l.GetBool("persistent", o.persistent);
    // A parent may be declared later: it is resolved once the whole manifest is read.
    if (l.Has("parent"))
      pending_parents_.push_back({b_.objects.size(), l.Str("parent"), where_});
    l.Get("mask", o.mask);
    ObjectPhysics(l, o);
    if (object_names_.count(o.name)) throw ManifestError{"object: duplicate name " + o.name};
    object_names_[o.name] = static_cast<int32_t>(b_.objects.size());
    b_.objects.push_back(o);
    if (sources_ != nullptr) sources_->objects.push_back(where_);
  }

  // The room's physics fields (offsets 56 and 76-84).
  static void RoomPhysics(Line& l, RoomDef& r) {
    l.GetBool("physics", r.physics);
    l.Get("gravity_x", r.gravity_x);
    l.Get("gravity_y", r.gravity_y);
    l.Get("pixels_to_metres", r.pixels_to_metres);
  }

  // The object's physics block; points= is a comma-separated list x,y,x,y,...
  static void ObjectPhysics(Line& l, ObjectDef& o) {
    l.GetBool("physics", o.physics);
    l.GetBool("sensor", o.sensor);
    l.Get("shape", o.shape);
    l.Get("density", o.density);
    l.Get("restitution", o.restitution);
    l.Get("group", o.group);
    l.Get("linear_damping", o.linear_damping);
    l.Get("angular_damping", o.angular_damping);
    l.Get("friction", o.friction);
    l.GetBool("awake", o.awake);
    l.GetBool("kinematic", o.kinematic);
    const std::vector<std::string> coords = l.List("points");
    if (coords.size() % 2 != 0) throw ManifestError{"object: points= needs x,y pairs"};
    o.points.clear();
    for (size_t k = 0; k < coords.size(); k += 2) {
      o.points.push_back({Line::Number<float>("points", coords[k]),
                          Line::Number<float>("points", coords[k + 1])});
    }
  }

  // An asset declared before: by name or by index below `count`.
  static int32_t DeclaredIndex(const std::map<std::string, int32_t>& names, size_t count,
                               const std::string& kind, const std::string& text) {
    auto it = names.find(text);
    if (it != names.end()) return it->second;
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
      auto v = Line::Number<int32_t>(kind, text);
      if (v >= static_cast<int32_t>(count)) {
        throw ManifestError{kind + " index " + text + " names no " + kind};
      }
      return v;
    }
    throw ManifestError{"unknown " + kind + " " + text};
  }
  int32_t ObjectIndex(const std::string& text) {
    return DeclaredIndex(object_names_, b_.objects.size(), "object", text);
  }
  int32_t RoomIndex(const std::string& text) {
    return DeclaredIndex(room_names_, b_.rooms.size(), "room", text);
  }

  // Files named by the manifest: relative paths resolve against its folder.
  std::vector<uint8_t> ReadFile(const std::string& name) {
    std::filesystem::path p(name);
    if (p.is_relative()) p = base_ / p;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) throw ManifestError{"cannot read " + p.string()};
    // One read of the whole file: a byte-at-a-time copy costs more than the rest of a load
    // in unoptimised builds.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) throw ManifestError{"cannot read " + p.string()};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
      throw ManifestError{"cannot read " + p.string()};
    }
    return bytes;
  }

  // `include file=F`: F's lines in place of this one, its paths resolving beside F.
  void Include(const std::string& file) {
    const std::filesystem::path path = Resolve(file);
    const std::filesystem::path canonical = Canonical(path);
    if (std::find(include_stack_.begin(), include_stack_.end(), canonical) != include_stack_.end())
      throw ManifestError{"include: " + path.string() + " is already being read (a cycle)"};
    const std::vector<uint8_t> bytes = ReadFile(file);
    const std::filesystem::path saved_base = base_;
    const std::string saved_where = where_;
    base_ = path.parent_path();
    include_stack_.push_back(canonical);
    Run(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        path.string());
    include_stack_.pop_back();
    base_ = saved_base;
    where_ = saved_where;
  }

  // A room's layers and instances from a text map: `layer` lines (the keys of room_layer
  // without room=), `legend` lines (one character: an object on an instances layer, its scales
  // and its offset inside the cell), `place` lines (an object at an exact position), then
  // `grid` and rows of 32 x 32 pixel cells, '.' for an empty one. Instances are made in the
  // order of the place lines, then of the cells row by row; ids follow the largest so far.
  void RoomMap(RoomDef& room, const std::string& file) {
    struct MapInstance {
      int32_t object, layer, x, y;
      float scale_x, scale_y;
      int32_t creation_code;
    };
    struct Legend {
      int32_t object = 0, layer = 0;
      float scale_x = 1.0f, scale_y = 1.0f;
      int32_t offset_x = 0, offset_y = 0;
    };
    const std::filesystem::path path = Resolve(file);
    const std::vector<uint8_t> bytes = ReadFile(file);
    const std::string name = path.string();
    std::vector<std::string> layer_names;
    std::vector<RoomLayerDef> layers;
    std::map<char, Legend> legend;
    std::vector<MapInstance> made;
    auto layer_of = [&](Line& l) {
      const std::string wanted = l.Required("layer");
      for (size_t k = 0; k < layer_names.size(); ++k) {
        if (layer_names[k] != wanted) continue;
        if (layers[k].kind != 2) throw ManifestError{"layer " + wanted + " holds no instances"};
        return static_cast<int32_t>(k);
      }
      throw ManifestError{"unknown layer " + wanted};
    };
    bool in_grid = false;
    size_t width = 0;
    int32_t row = 0;
    std::vector<std::pair<int, std::string>> rows;
    ForEachLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                [&](int number, std::string_view raw) {
                  if (in_grid) {
                    rows.emplace_back(number, std::string(raw));
                    return;
                  }
                  if (IsBlankOrComment(raw)) return;
                  try {
                    Line l(raw);
                    const std::string& d = l.directive();
                    if (!l.words().empty()) throw ManifestError{d + ": unexpected word " + l.words()[0]};
                    if (d == "layer") {
                      std::string layer_name;
                      l.GetText("name", layer_name);
                      if (layer_name.empty()) throw ManifestError{"layer: missing name="};
                      if (std::find(layer_names.begin(), layer_names.end(), layer_name) !=
                          layer_names.end())
                        throw ManifestError{"layer: duplicate name " + layer_name};
                      layers.push_back(Layer(l, "layer"));
                      layer_names.push_back(layer_name);
                    } else if (d == "legend") {
                      const std::string c = l.Required("char");
                      if (c.size() != 1 || c[0] == '.')
                        throw ManifestError{"legend: char must be one character other than '.'"};
                      if (legend.count(c[0])) throw ManifestError{"legend: char " + c + " is already given"};
                      Legend g{.object = ObjectIndex(l.Required("object")), .layer = layer_of(l)};
                      l.Get("scale_x", g.scale_x);
                      l.Get("scale_y", g.scale_y);
                      l.Get("offset_x", g.offset_x);
                      l.Get("offset_y", g.offset_y);
                      legend[c[0]] = g;
                    } else if (d == "place") {
                      MapInstance m{.object = ObjectIndex(l.Required("object")),
                                    .layer = layer_of(l),
                                    .x = Line::Number<int32_t>("x", l.Required("x")),
                                    .y = Line::Number<int32_t>("y", l.Required("y")),
                                    .scale_x = 1.0f,
                                    .scale_y = 1.0f,
                                    .creation_code = -1};
                      l.Get("scale_x", m.scale_x);
                      l.Get("scale_y", m.scale_y);
                      if (l.Has("creation_code")) m.creation_code = CodeIndex(l.Str("creation_code"));
                      made.push_back(m);
                    } else if (d == "grid") {
                      in_grid = true;
                    } else {
                      throw ManifestError{"unknown map directive " + d};
                    }
                    l.Finish();
                  } catch (const ManifestError& e) {
                    throw LocatedError{name + ":" + std::to_string(number) + ": " + e.message};
                  }
                });
    // Blank lines after the last row end the grid; every row has the first row's length.
    while (!rows.empty() && rows.back().second.empty())
      rows.pop_back();
    for (const auto& [number, text] : rows) {
      const std::string where = name + ":" + std::to_string(number) + ": ";
      if (row == 0) width = text.size();
      if (text.size() != width) {
        throw LocatedError{where + "map row of " + std::to_string(text.size()) +
                           " cells in a grid of " + std::to_string(width)};
      }
      for (size_t col = 0; col < text.size(); ++col) {
        const char c = text[col];
        if (c == '.') continue;
        auto it = legend.find(c);
        if (it == legend.end())
          throw LocatedError{where + "unknown map character '" + std::string(1, c) + "'"};
        const int64_t x = int64_t{kMapCell} * static_cast<int64_t>(col);
        const int64_t y = int64_t{kMapCell} * row;
        if (x >= room.width || y >= room.height) {
          throw LocatedError{where + "cell " + std::to_string(col) + "," + std::to_string(row) +
                             " lies outside the room (" + std::to_string(room.width) + " x " +
                             std::to_string(room.height) + ")"};
        }
        const Legend& g = it->second;
        made.push_back({g.object, g.layer, static_cast<int32_t>(x) + g.offset_x,
                        static_cast<int32_t>(y) + g.offset_y, g.scale_x, g.scale_y, -1});
      }
      ++row;
    }
    // The grid's size, for the content check.
    const auto pixels = [](int64_t cells) {
      return static_cast<int32_t>(
          std::min<int64_t>(cells * kMapCell, std::numeric_limits<int32_t>::max()));
    };
    room.map_size = std::pair{pixels(static_cast<int64_t>(width)), pixels(row)};
    for (const MapInstance& m : made) {
      const int32_t id = std::max(b_.header.last_instance_id, max_instance_id_) + 1;
      max_instance_id_ = id;
      b_.header.last_instance_id = id;
      room.instances.push_back({.x = m.x,
                                .y = m.y,
                                .object = m.object,
                                .id = id,
                                .creation_code = m.creation_code,
                                .scale_x = m.scale_x,
                                .scale_y = m.scale_y});
      layers[static_cast<size_t>(m.layer)].instance_ids.push_back(id);
    }
    for (RoomLayerDef& layer : layers)
      room.layers.push_back(std::move(layer));
  }

  std::filesystem::path Resolve(const std::string& name) const {
    std::filesystem::path p(name);
    return p.is_relative() ? (base_ / p).lexically_normal() : p;
  }
  static std::filesystem::path Canonical(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : c;
  }

  struct PendingParent {
    size_t object;       // the child's index
    std::string parent;  // the parent's name or index as written
    std::string where;   // "FILE:LINE" of the child's object line
  };
  std::vector<PendingParent> pending_parents_;
  ManifestSources* sources_ = nullptr;  // where each object, sprite, sound and room was declared
  std::vector<std::filesystem::path> include_stack_;  // the files being read, outermost first
  std::string where_;              // "FILE:LINE" of the line being applied
  int32_t max_instance_id_ = 0;    // the largest room instance id so far

  std::filesystem::path base_;
  GameDataBuilder& b_;
  std::map<std::string, int32_t> code_names_;  // code entry name -> index
  std::map<std::string, int32_t> room_names_;  // room name -> index
  std::map<std::string, size_t> entry_names_;  // texture_entry name -> index
  std::map<std::string, int32_t> object_names_;  // object name -> index
  // Where the sequence lines go: none yet, the last table sequence, or a sprite's (its index).
  static constexpr int32_t kNoSequence = -2;
  static constexpr int32_t kTableSequence = -1;
  int32_t sequence_owner_ = kNoSequence;
  std::vector<size_t> track_path_;  // indices from the sequence's tracks down to the last track
};

}  // namespace

namespace {

ManifestResult ParseNamed(std::string_view text, const std::string& name,
                          const std::filesystem::path& base_dir, const std::filesystem::path* file,
                          GameDataBuilder& out, ManifestSources* sources = nullptr) {
  Parser parser(base_dir, out);
  if (file != nullptr) parser.EnterFile(*file);
  if (sources != nullptr) {
    *sources = ManifestSources{.manifest = name};
    parser.KeepSources(sources);
  }
  try {
    parser.Run(text, name);
    parser.Finish();
  } catch (const LocatedError& e) {
    return {false, e.text};
  }
  return {true, {}};
}

}  // namespace

ManifestResult Manifest_Parse(std::string_view text, const std::filesystem::path& base_dir,
                              GameDataBuilder& out) {
  return ParseNamed(text, "manifest", base_dir, nullptr, out);
}

ManifestResult Manifest_Load(const std::filesystem::path& path, GameDataBuilder& out,
                             ManifestSources* sources) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, "cannot open manifest " + path.string()};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseNamed(text.str(), path.string(), path.parent_path(), &path, out, sources);
}

}  // namespace builder
