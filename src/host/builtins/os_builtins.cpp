// The operating-system, display and device built-ins, their registration list, the OS
// variables and constants, the per-step platform pass and the release-mode switch.
#include "host/os_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/builtins.h"
#include "data/digest.h"
#include "data/ds.h"
#include "data/files.h"
#include "host/achievement_cache.h"
#include "host/display.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/platform_stubs.h"
#include "host/runner.h"
#include "host/views.h"
#include "host/window.h"
#include "input/builtins.h"
#include "input/hooks.h"
#include "input/input.h"
#include "platform/os.h"
#include "runtime/array.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

bool g_pausePending = false;
bool g_paused = false;
bool g_releaseMode = false;
void (*g_adapterSource)(OsAdapterInfo*) = nullptr;

// The language codes a user language may answer with; anything else reads "--".
constexpr const char* kLanguageCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",
    "br",  "bg",  "ku",  "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv",
    "nl",  "en",  "et",  "fo",  "fil", "fi",  "fr",  "fy",  "gl",  "ka",  "de",  "el",
    "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",  "id",  "iu",  "ga",
    "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",
    "moh", "mn",  "ne",  "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz",
    "ro",  "rm",  "ru",  "sah", "smn", "sa",  "nso", "tn",  "si",  "sk",  "sl",  "es",
    "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",  "bo",  "ti",  "tr",
    "tk",  "uk",  "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo",
};

bool IsString(const RValue& v) {
  return v.Kind() == VALUE_STRING;
}

void SetNoText(RValue& r) {
  RValue_SetString(r, nullptr);
}

// ---- Virtual keys and the clock: the input and data modules' routines under both names.
BuiltinRoutine VirtualKeyRoutine(const char* name) {
  int32_t n = 0;
  const BuiltinListEntry* list = Function_VirtualKeyList(&n);
  return Function_FindInTable(list, n, name);
}

// ---- URLs
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The scheme before ':' is one of the three that launch.
bool LaunchableScheme(const std::string& url) {
  return StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:") ||
         StartsWithNoCase(url, "mailto:");
}

// '\' becomes '/', and of every doubled slash not after ':' one goes.
std::string NormaliseSlashes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/' &&
        (out.size() < 2 || out[out.size() - 2] != ':')) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// A failed launch: the diagnostic line (never the URL), the runtime error, result 1.
int32_t LaunchFailed(const char* message) {
  DebugConsole->Print("%s\n", message);
  Error_Runtime("Could not launch openUrl");
  return 1;
}

// The lines name the browser launcher this platform uses and what went wrong with it; a launch
// that starts but fails later is reported when the launcher is reaped (OS_ReapLaunchedPrograms).
int32_t OpenURL(const std::string& text) {
  const std::string url = NormaliseSlashes(text);
  char line[160];
  switch (PlatformOS_OpenUrl(url)) {
    case UrlLaunch::kStarted:
      return 0;
    case UrlLaunch::kNoProgram:
      snprintf(line, sizeof line, "OpenURL: the browser launcher %s is not on the PATH.",
               kPlatformUrlLauncher);
      return LaunchFailed(line);
    case UrlLaunch::kFailed:
      break;
  }
  snprintf(line, sizeof line, "OpenURL: the browser launcher %s could not be started.",
           kPlatformUrlLauncher);
  return LaunchFailed(line);
}

int32_t UrlOpen(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 1) {
    const bool exists =
        LoadSave_SaveFileExists(text.c_str()) || LoadSave_BundleFileExists(text.c_str());
    if (!exists) {
      Error_Runtime(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
          "saved or included file.");
      return 0;
    }
    // Opening a local file through the browser hands a path to whatever the desktop maps it
    // to: only web and mail addresses are launched.
    return LaunchFailed("OpenURL: only http, https and mailto addresses are opened.");
  }
  if (StartsWithNoCase(text, "file:/")) {
    Error_Runtime("file URI protocol not support.");
    return 0;
  }
  if (!LaunchableScheme(text)) {
    return LaunchFailed("OpenURL: only http, https and mailto addresses are opened.");
  }
  return OpenURL(text);
}

void F_UrlOpen(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, 0.0);
  if (argc != 1) {
    Error_Runtime("Illegal argument count");
    return;
  }
  if (!IsString(a[0])) {
    Error_Runtime("Illegal argument type");
    return;
  }
  const char* text = a[0].str != nullptr && a[0].str->text != nullptr ? a[0].str->text : "";
  const int32_t result = UrlOpen(text);
  RValue_SetReal(r, result);
}
void F_UrlOpenFirst(RValue& r, CInstance* s, CInstance* o, int32_t argc, Args a) {
  F_UrlOpen(r, s, o, argc > 0 ? 1 : 0, a);
}
void F_UrlGetDomain(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, "localhost");
}

// ---- Fixed answers
void F_Zero(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 0.0);
}
void F_One(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 1.0);
}
void F_MinusOne(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1.0);
}
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, Args) {}
void F_NoText(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetNoText(r);
}

void F_GetConfig(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const char* name = Loader_Header().configName;
  RValue_SetString(r, name != nullptr && name[0] != '\0' ? name : "Default");
}

// ---- os_get_info: the adapter facts under "DsMutex", then the identifier and the word size.
std::string HexOf(const uint8_t* bytes, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

void Sha1Of(const std::string& bytes, uint8_t out[20]) {
  SHA1Context c;
  SHA1_Reset(&c);
  SHA1_Input(&c, bytes.data(), static_cast<int64_t>(bytes.size()));
  SHA1_Result(&c);
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b)
      out[i * 4 + b] = static_cast<uint8_t>(c.hash[i] >> (24 - 8 * b));
}

// HMAC-SHA-1 (RFC 2104).
std::string HmacSha1Hex(const std::string& key, const std::string& message) {
  uint8_t block[64] = {};
  if (key.size() > 64) {
    Sha1Of(key, block);
  } else {
    memcpy(block, key.data(), key.size());
  }
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(block[i] ^ 0x36);
    outer[i] = static_cast<char>(block[i] ^ 0x5C);
  }
  uint8_t digest[20];
  Sha1Of(inner + message, digest);
  Sha1Of(outer + std::string(reinterpret_cast<char*>(digest), 20), digest);
  return HexOf(digest, 20);
}

// The machine identifier must not be exposed raw: the game sees a keyed digest of its own name
// under it, stable per machine and game.
std::string MachineGuid() {
  const std::string id = PlatformOS_MachineId();
  if (id.empty()) return "NOT SUPPORTED";
  const char* name = Loader_Header().gameName;
  return HmacSha1Hex(id, name != nullptr ? name : "");
}

void AddPointer(int32_t map, const char* key, void* p) {
  RValue k, v;
  RValue_SetString(k, key);
  v.kind = VALUE_PTR;
  v.ptr = p;
  DsMap_AddValue(map, k, v);
}

void F_OsGetInfo(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  OsAdapterInfo info;
  if (g_adapterSource != nullptr) g_adapterSource(&info);
  int32_t map;
  {
    DsMutex_Lock lock;
    map = DsMap_Create();
    DsMap_AddString(map, "video_adapter_description", info.description != nullptr ? info.description : "");
    DsMap_AddReal(map, "video_adapter_vendorid", info.vendorId);
    DsMap_AddReal(map, "video_adapter_deviceid", info.deviceId);
    DsMap_AddReal(map, "video_adapter_subsysid", info.subsysId);
    DsMap_AddReal(map, "video_adapter_revision", info.revision);
    DsMap_AddReal(map, "video_adapter_dedicatedvideomemory", info.dedicatedVideoMemory);
    DsMap_AddReal(map, "video_adapter_dedicatedsystemmemory", info.dedicatedSystemMemory);
    DsMap_AddReal(map, "video_adapter_sharedsystemmemory", info.sharedSystemMemory);
    AddPointer(map, "video_d3d11_device", info.device);
    AddPointer(map, "video_d3d11_context", info.context);
    AddPointer(map, "video_d3d11_swapchain", info.swapChain);
  }
  // Only the "not yet" text leaves the key out: an unreadable identity is still reported, as
  // "NOT SUPPORTED".
  std::string guid = MachineGuid();
  if (guid != "NOT YET SUPPORTED") DsMap_AddString(map, "udid", guid.substr(0, 2047).c_str());
  DsMap_AddReal(map, "is64bit", 0.0);
  RValue_SetReal(r, map);
}

std::string LanguageCode() {
  const std::string language = PlatformOS_LocaleLanguage(PlatformOS_LocaleName());
  for (const char* code : kLanguageCodes) {
    if (language == code) return language;
  }
  return "--";
}

std::string RegionCode() {
  std::string region = PlatformOS_LocaleRegion(PlatformOS_LocaleName());
  if (region.empty()) return "--";
  return region.substr(0, 10);
}

void F_OsGetLanguage(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, LanguageCode().c_str());
}
void F_OsGetRegion(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, RegionCode().c_str());
}

// ---- Display and GUI
void F_DpiX(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetDPIX());
}
void F_DpiY(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_GetDPIY());
}
void GuiDefaults(DisplayState& d) {
  d.guiScaleX = d.guiScaleY = 1.0f;
  d.guiOffsetX = d.guiOffsetY = 2147483648.0f;
}
void F_SetGuiSize(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  DisplayState& d = Display_State();
  d.guiWidth = Arg_GetInt32(a, 0);
  d.guiHeight = Arg_GetInt32(a, 1);
  d.guiMaximise = false;
  GuiDefaults(d);
  RValue_SetReal(r, 0.0);
}
void F_GuiWidth(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const DisplayState& d = Display_State();
  RValue_SetReal(r, d.guiWidth >= 0 ? d.guiWidth : d.appSurfaceWidth);
}
void F_GuiHeight(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const DisplayState& d = Display_State();
  RValue_SetReal(r, d.guiHeight >= 0 ? d.guiHeight : d.appSurfaceHeight);
}
void F_SetGuiMaximise(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  DisplayState& d = Display_State();
  d.guiMaximise = true;
  d.guiWidth = d.guiHeight = -1;
  GuiDefaults(d);
  float* fields[4] = {&d.guiScaleX, &d.guiScaleY, &d.guiOffsetX, &d.guiOffsetY};
  for (int32_t i = 0; i < argc && i < 4; ++i)
    *fields[i] = Arg_GetFloat(a, i);
}

// ---- Devices
void F_MouseCheck(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButton(Arg_GetInt32(a, 1), Arg_GetInt32(a, 0)));
}
void F_MouseCheckPressed(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButtonPressed(Arg_GetInt32(a, 1), Arg_GetInt32(a, 0)));
}
void F_MouseCheckReleased(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButtonReleased(Arg_GetInt32(a, 1), Arg_GetInt32(a, 0)));
}
void F_MouseX(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Mouse_GetRoomX(Arg_GetInt32(a, 0)));
}
void F_MouseY(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Mouse_GetRoomY(Arg_GetInt32(a, 0)));
}
void F_MouseRawX(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Device_GetMouseX(Arg_GetInt32(a, 0)));
}
void F_MouseRawY(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, Device_GetMouseY(Arg_GetInt32(a, 0)));
}
// The 2D part of the window-to-GUI transform; the identity until the renderer installs it.
void GuiMatrix(float m[6]) {
  m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = 0, m[5] = 0;
  if (Input_Hooks().guiTransform != nullptr) Input_Hooks().guiTransform(m);
}
template <bool kY>
void F_MouseToGui(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t device = Arg_GetInt32(a, 0);
  if (device < 0 || device >= IO_MOUSE_DEVICES) return;
  float m[6];
  GuiMatrix(m);
  const float x = static_cast<float>(IO_StepState().deviceX[device]);
  const float y = static_cast<float>(IO_StepState().deviceY[device]);
  const float g = kY ? m[1] * x + m[3] * y + m[5] : m[0] * x + m[2] * y + m[4];
  RValue_SetReal(r, std::floor(g));
}
void F_IsPaused(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, g_paused ? 1.0 : 0.0);
}
void F_HasFocus(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Window_HasFocus() ? 1.0 : 0.0);
}

// ---- Base64 and digests
void F_Base64Encode(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  const int64_t n = text != nullptr ? static_cast<int64_t>(strlen(text)) : 0;
  std::string out(static_cast<size_t>(Base64_EncodedSize(n) + 1), '\0');
  Base64_Encode(out.data(), text, n);
  RValue_SetString(r, out.c_str());
}
void F_Base64Decode(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  const int64_t n = text != nullptr ? static_cast<int64_t>(strlen(text)) : 0;
  const int64_t capacity = n * 3 / 4 + 4;
  std::vector<uint8_t> out(static_cast<size_t>(capacity) + 1, 0);
  Base64_Decode(text != nullptr ? text : "", capacity, out.data(), true);
  // The result ends at the first zero byte.
  RValue_SetString(r, reinterpret_cast<const char*>(out.data()));
}

// UTF-8 decoded, each code point as little-endian 16-bit units: a code point above 0xFFFF
// takes its low 16 bits, then the bits above them.
std::string UnicodeUnits(const char* text) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(text != nullptr ? text : "");
  while (*p != 0) {
    uint32_t c = *p;
    int extra = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    }
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p)
      c = (c << 6) | (*p & 0x3F);
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    if (c > 0xFFFF) {
      out.push_back(static_cast<char>((c >> 16) & 0xFF));
      out.push_back(static_cast<char>((c >> 24) & 0xFF));
    }
  }
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  return MD5_HexOf(bytes.data(), static_cast<int64_t>(bytes.size()));
}
std::string Sha1Hex(const std::string& bytes) {
  SHA1Context c;
  SHA1_Reset(&c);
  SHA1_Input(&c, bytes.data(), static_cast<int64_t>(bytes.size()));
  SHA1_Result(&c);
  char hex[41];
  SHA1_ToHex(&c, hex);
  return hex;
}

// The file's bytes from the save area, else the bundle, only through the file layer's
// resolvers; false when it is in neither.
bool ReadGameFile(const char* name, std::string* out) {
  if (name == nullptr) return false;
  if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, *out);
  if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, *out);
  return false;
}

template <std::string (*kHash)(const std::string&)>
void F_HashUtf8(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  RValue_SetString(r, kHash(text != nullptr ? text : "").c_str());
}
template <std::string (*kHash)(const std::string&)>
void F_HashUnicode(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetString(r, kHash(UnicodeUnits(Arg_GetString(a, 0))).c_str());
}
template <std::string (*kHash)(const std::string&)>
void F_HashFile(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  std::string bytes;
  if (!ReadGameFile(Arg_GetString(a, 0), &bytes)) {
    SetNoText(r);
    return;
  }
  RValue_SetString(r, kHash(bytes).c_str());
}

void F_NetworkConnected(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, PlatformOS_NetworkConnected() ? 1.0 : 0.0);
}
void F_ReleaseMode(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Runtime_SetReleaseMode(Arg_GetReal(a, 0) >= 0.5);
}
void F_SurfaceDrawEnable(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Display_State().appSurfaceAutoDraw = Arg_GetReal(a, 0) > 0.5;
}
void F_GetPosition(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const DisplayRect d = AppSurface_GetDisplayRect();
  RValue_SetNewArray(r, 4);
  if (r.arr == nullptr) return;
  const double v[4] = {double(d.offsetX), double(d.offsetY), double(d.right), double(d.bottom)};
  for (int32_t i = 0; i < 4; ++i)
    RValue_SetReal(*Array_GetElement(r.arr, i), v[i]);
}
void F_SurfaceEnable(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  DisplayState& d = Display_State();
  if (d.appSurfaceEnabled) {
    d.appSurfaceSavedWidth = d.appSurfaceWidth;
    d.appSurfaceSavedHeight = d.appSurfaceHeight;
  }
  d.appSurfaceEnabled = Arg_GetReal(a, 0) > 0.5;
}
void F_SurfaceIsEnabled(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_State().appSurfaceEnabled ? 1.0 : 0.0);
}

// The family's own rows in their order; the virtual-key and timer rows take their owners'
// routines.
struct Row {
  const char* name;
  BuiltinRoutine routine;
  int32_t args;
  const char* borrowed;  // a virtual-key or clock row's name, or null
};
const Row kRows[] = {
    {"Vanto_AddVirtualKey", nullptr, 5, "virtual_key_add"},
    {"virtual_key_add", nullptr, 5, "virtual_key_add"},
    {"Vanto_DeleteVirtualKey", nullptr, 1, "virtual_key_delete"},
    {"virtual_key_delete", nullptr, 1, "virtual_key_delete"},
    {"Vanto_ShowVirtualKey", nullptr, 1, "virtual_key_show"},
    {"virtual_key_show", nullptr, 1, "virtual_key_show"},
    {"Vanto_HideVirtualKey", nullptr, 1, "virtual_key_hide"},
    {"virtual_key_hide", nullptr, 1, "virtual_key_hide"},
    {"Vanto_OpenURL", F_UrlOpen, 1, nullptr},
    {"url_open", F_UrlOpen, 1, nullptr},
    {"Vanto_OpenURL_ext", F_UrlOpenFirst, 2, nullptr},
    {"url_open_ext", F_UrlOpenFirst, 2, nullptr},
    {"Vanto_OpenURL_full", F_UrlOpenFirst, 3, nullptr},
    {"url_open_full", F_UrlOpenFirst, 3, nullptr},
    {"url_get_domain", F_UrlGetDomain, 1, nullptr},
    {"Vanto_GetTimer", nullptr, 0, "Vanto_GetTimer"},
    {"get_timer", nullptr, 0, "get_timer"},
    {"Vanto_GetPlatform", F_Zero, 0, nullptr},
    {"Vanto_GetDevice", F_MinusOne, 0, nullptr},
    {"Vanto_GetCPUDetails", F_Zero, 0, nullptr},
    {"Vanto_GetConfig", F_GetConfig, 0, nullptr},
    {"os_get_config", F_GetConfig, 0, nullptr},
    {"Vanto_GetSessionKey", F_Zero, 0, nullptr},
    {"os_get_info", F_OsGetInfo, 0, nullptr},
    {"os_get_language", F_OsGetLanguage, 0, nullptr},
    {"os_get_region", F_OsGetRegion, 0, nullptr},
    {"os_request_permission", F_Zero, 1, nullptr},
    {"os_check_permission", F_Zero, 1, nullptr},
    {"code_is_compiled", F_One, 0, nullptr},
    {"display_get_dpi_x", F_DpiX, 0, nullptr},
    {"display_get_dpi_y", F_DpiY, 0, nullptr},
    {"display_set_gui_size", F_SetGuiSize, 2, nullptr},
    {"display_get_gui_width", F_GuiWidth, 0, nullptr},
    {"display_get_gui_height", F_GuiHeight, 0, nullptr},
    {"display_set_gui_maximise", F_SetGuiMaximise, 2, nullptr},
    {"display_set_gui_maximize", F_SetGuiMaximise, 2, nullptr},
    {"Vanto_MouseCheckButton", F_MouseCheck, 2, nullptr},
    {"device_mouse_check_button", F_MouseCheck, 2, nullptr},
    {"Vanto_MouseCheckButtonPressed", F_MouseCheckPressed, 2, nullptr},
    {"device_mouse_check_button_pressed", F_MouseCheckPressed, 2, nullptr},
    {"Vanto_MouseCheckButtonReleased", F_MouseCheckReleased, 2, nullptr},
    {"device_mouse_check_button_released", F_MouseCheckReleased, 2, nullptr},
    {"Vanto_MouseX", F_MouseX, 1, nullptr},
    {"device_mouse_x", F_MouseX, 1, nullptr},
    {"Vanto_MouseY", F_MouseY, 1, nullptr},
    {"device_mouse_y", F_MouseY, 1, nullptr},
    {"Vanto_MouseXRaw", F_MouseRawX, 1, nullptr},
    {"device_mouse_raw_x", F_MouseRawX, 1, nullptr},
    {"Vanto_MouseYRaw", F_MouseRawY, 1, nullptr},
    {"device_mouse_raw_y", F_MouseRawY, 1, nullptr},
    {"device_mouse_x_to_gui", F_MouseToGui<false>, 1, nullptr},
    {"device_mouse_y_to_gui", F_MouseToGui<true>, 1, nullptr},
    {"Vanto_GetTiltX", F_Zero, 0, nullptr},
    {"Vanto_GetTiltY", F_Zero, 0, nullptr},
    {"Vanto_GetTiltZ", F_Zero, 0, nullptr},
    {"device_get_tilt_x", F_Zero, 0, nullptr},
    {"device_get_tilt_y", F_Zero, 0, nullptr},
    {"device_get_tilt_z", F_Zero, 0, nullptr},
    {"Vanto_IsKeypadOpen", F_Zero, 0, nullptr},
    {"device_is_keypad_open", F_Zero, 0, nullptr},
    {"os_is_paused", F_IsPaused, 0, nullptr},
    {"window_has_focus", F_HasFocus, 0, nullptr},
    {"base64_encode", F_Base64Encode, 1, nullptr},
    {"base64_decode", F_Base64Decode, 1, nullptr},
    {"md5_string_utf8", F_HashUtf8<Md5Hex>, 1, nullptr},
    {"md5_string_unicode", F_HashUnicode<Md5Hex>, 1, nullptr},
    {"md5_file", F_HashFile<Md5Hex>, 1, nullptr},
    {"sha1_string_utf8", F_HashUtf8<Sha1Hex>, 1, nullptr},
    {"sha1_string_unicode", F_HashUnicode<Sha1Hex>, 1, nullptr},
    {"sha1_file", F_HashFile<Sha1Hex>, 1, nullptr},
    {"os_is_network_connected", F_NetworkConnected, 0, nullptr},
    {"os_powersave_enable", F_Nothing, 1, nullptr},
    {"os_lock_orientation", F_Zero, 1, nullptr},
    {"tkl_release_mode", F_ReleaseMode, 1, nullptr},
    {"application_surface_draw_enable", F_SurfaceDrawEnable, 1, nullptr},
    {"application_get_position", F_GetPosition, 0, nullptr},
    {"application_surface_enable", F_SurfaceEnable, 1, nullptr},
    {"application_surface_is_enabled", F_SurfaceIsEnabled, 0, nullptr},
    {"extension_stubfunc_real", F_Zero, 0, nullptr},
    {"extension_stubfunc_string", F_NoText, 0, nullptr},
};

// ---- Variables
bool GV_OsType(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, OS_GetType());
  return true;
}
bool GV_MinusOne(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, -1.0);
  return true;
}
bool GV_OsVersion(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, OS_GetVersion());
  return true;
}
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, Window_State().clientWidth);
  return true;
}
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, Window_State().clientHeight);
  return true;
}
constexpr BuiltinAccessor kVariables[] = {
    {"os_type", GV_OsType, nullptr},           {"os_device", GV_MinusOne, nullptr},
    {"os_version", GV_OsVersion, nullptr},     {"os_browser", GV_MinusOne, nullptr},
    {"browser_width", GV_BrowserWidth, nullptr}, {"browser_height", GV_BrowserHeight, nullptr},
};

struct NamedValue {
  const char* name;
  double value;
};
constexpr NamedValue kOsBefore[] = {{"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0},
                                    {"os_macosx", 1}};
constexpr NamedValue kOsPsp[] = {{"os_psp", 2}};
constexpr NamedValue kOsAfter[] = {
    {"os_ios", 3},
    {"os_android", 4},
    {"os_symbian", 5},
    {"os_linux", 6},
    {"os_winphone", 7},
    {"os_tizen", 8},
    {"os_win8native", 9},
    {"os_wiiu", 10},
    {"os_3ds", 11},
    {"os_psvita", 12},
    {"os_bb10", 13},
    {"os_ps4", 14},
    {"os_xboxone", 15},
    {"os_ps3", 16},
    {"os_xbox360", 17},
    {"os_uwp", 18},
    {"os_amazon", 19},
    {"os_llvm_win32", 65536},
    {"os_llvm_macosx", 65537},
    {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540},
    {"os_llvm_symbian", 65541},
    {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1},
    {"device_ios_iphone", 0},
    {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3},
    {"device_ios_iphone5", 4},
    {"device_emulator", 256},
    {"device_tablet", 2},
    {"browser_not_a_browser", -1},
    {"browser_unknown", 0},
    {"browser_ie", 1},
    {"browser_firefox", 2},
    {"browser_chrome", 3},
    {"browser_safari", 4},
    {"browser_safari_mobile", 5},
    {"browser_opera", 6},
    {"browser_android_default", 7},
    {"browser_windows_store", 8},
    {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    {"of_challenge_win", 0},
    {"of_challenge_lose", 1},
    {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002},
    {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    {"achievement_stat_event", 1015},
    {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2},
    {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1},
    {"asset_object", 0},
    {"asset_sprite", 1},
    {"asset_sound", 2},
    {"asset_room", 3},
    {"asset_background", 4},
    {"asset_path", 5},
    {"asset_script", 6},
    {"asset_font", 7},
    {"asset_timeline", 8},
    {"ds_type_map", 1},
    {"ds_type_list", 2},
    {"ds_type_stack", 3},
    {"ds_type_queue", 4},
    {"ds_type_grid", 5},
    {"ds_type_priority", 6},
};
constexpr NamedValue kKeyboardViews[] = {
    {"kbv_type_default", 0},
    {"kbv_type_ascii", 1},
    {"kbv_type_url", 2},
    {"kbv_type_email", 3},
    {"kbv_type_numbers", 4},
    {"kbv_type_phone", 5},
    {"kbv_type_phone_name", 6},
    {"kbv_returnkey_default", 0},
    {"kbv_returnkey_go", 1},
    {"kbv_returnkey_google", 2},
    {"kbv_returnkey_join", 3},
    {"kbv_returnkey_next", 4},
    {"kbv_returnkey_route", 5},
    {"kbv_returnkey_search", 6},
    {"kbv_returnkey_send", 7},
    {"kbv_returnkey_yahoo", 8},
    {"kbv_returnkey_done", 9},
    {"kbv_returnkey_continue", 10},
    {"kbv_returnkey_emergency", 11},
    {"kbv_autocapitalize_none", 0},
    {"kbv_autocapitalize_words", 1},
    {"kbv_autocapitalize_sentences", 2},
    {"kbv_autocapitalize_characters", 3},
};

template <size_t N>
void AddConstants(const NamedValue (&list)[N]) {
  for (const NamedValue& c : list)
    Constant_AddReal(c.name, c.value);
}

}  // namespace

void VantoFunctions_Init(void (*internalRegistration)()) {
  AchievementCache_Init();
  AchievementCache_Load();
  Achievements_Available() = false;
  for (const Row& row : kRows) {
    BuiltinRoutine routine = row.routine;
    if (row.borrowed != nullptr) {
      routine = VirtualKeyRoutine(row.borrowed);
      if (routine == nullptr) routine = DataBuiltins_FindRoutine(row.borrowed);
    }
    Function_Register(row.name, routine, row.args);
  }
  int32_t n = 0;
  const BuiltinListEntry* stubs = PlatformStubs_VantoRows(&n);
  Function_RegisterTable(stubs, n);
  if (internalRegistration != nullptr) internalRegistration();
}

void OSConstants_Register() {
  const bool version2 = Constant_Hooks().versionFlag != nullptr && Constant_Hooks().versionFlag();
  AddConstants(kOsBefore);
  if (!version2) AddConstants(kOsPsp);
  AddConstants(kOsAfter);
  if (version2) AddConstants(kKeyboardViews);
}

bool OSVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  return Variable_FindAccessor(kVariables, name, getter, setter);
}

void OS_RegisterPauseEvent() {
  g_pausePending = true;
}

void OS_ReapLaunchedPrograms() {
  for (const LaunchedProgramEnd& end : PlatformOS_ReapChildren()) {
    if (end.signalled)
      DebugConsole->Print("OpenURL: the browser launcher %s was ended by signal %d.\n",
                          end.program.c_str(), end.signal);
    else
      DebugConsole->Print("OpenURL: the browser launcher %s exited with status %d.\n",
                          end.program.c_str(), end.status);
  }
}

void Platform_FrameUpdate() {
  // The platform's own per-frame poll has nothing to do here.
  AchievementCache_Step();
  if (g_pausePending) {
    DebugConsole->Print("Pause event has been registered for this frame\n");
    g_paused = true;
    g_pausePending = false;
  } else if (g_paused) {
    DebugConsole->Print("Pause event has been unregistered\n");
    g_paused = false;
  }
  OS_ReapLaunchedPrograms();
}

bool OS_IsPaused() {
  return g_paused;
}

namespace {
std::vector<void (*)(bool)>& ReleaseModeSelectors() {
  static std::vector<void (*)(bool)> selectors;  // installed once per process
  return selectors;
}
}  // namespace

void Runtime_AddReleaseModeSelector(void (*select)(bool guarded)) {
  auto& all = ReleaseModeSelectors();
  if (select != nullptr && std::find(all.begin(), all.end(), select) == all.end()) all.push_back(select);
}

void Runtime_SetReleaseMode(bool release) {
  g_releaseMode = release;
  DS_SelectGridAccessors(!release);
  for (auto select : ReleaseModeSelectors()) select(!release);
}

bool Runtime_ReleaseMode() {
  return g_releaseMode;
}

int32_t OS_GetType() {
  return 0;
}

int32_t OS_GetVersion() {
  return PlatformOS_GetVersion();
}

int32_t Device_GetMouseX(int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
  return IO_StepState().deviceX[device];
}

int32_t Device_GetMouseY(int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
  return IO_StepState().deviceY[device];
}

int32_t Display_GetDPIX() {
  int32_t x, y;
  Display_GetDPI(&x, &y);
  return x;
}

int32_t Display_GetDPIY() {
  int32_t x, y;
  Display_GetDPI(&x, &y);
  return y;
}

void GUI_TransformPoint(float x, float y, float* outX, float* outY) {
  float m[6];
  GuiMatrix(m);
  *outX = m[0] * x + m[2] * y + m[4];
  *outY = m[1] * x + m[3] * y + m[5];
}

void OsBuiltins_SetAdapterSource(void (*source)(OsAdapterInfo* info)) {
  g_adapterSource = source;
}

void OsBuiltins_Install() {
  FrameServices& f = Frame_Services();
  f.platformFrameUpdate = Platform_FrameUpdate;
  f.callbackDrain = Callbacks_Drain;
  f.pushNotificationPoll = Push_Poll;
}

void OsBuiltins_Reset() {
  g_pausePending = false;
  g_paused = false;
  g_releaseMode = false;
  AchievementCache_Reset();
}
