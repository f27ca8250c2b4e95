// The runtime error raisers, the composed report and the exception struct,
// the unhandled-exception report, the error window and the report's names.
#include "runtime/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/settings.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/link.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace {

constexpr size_t kMessageBytes = 1024;  // a message is cut here (always terminated)
constexpr size_t kReportBytes = 32768;  // the composed report is cut at 32767 characters
constexpr int kBannerWidth = 92;        // '#' characters around an unhandled report
constexpr const char* kDialogRule = "___________________________________________";

bool g_suppressed = false;               // while set, errors are recorded, not raised
bool g_occurred = false;                 // an error happened while suppressed (or a VM error)
std::string g_lastText;                  // text of the last error shown (error_last)
bool g_shown = false;                    // an error has been shown (error_occurred)
bool g_fatal = false;                    // a shown error ended the game; no later one is shown
bool g_windowEnabled = true;             // "-noerrors" turns the error window off
RValue g_unhandledHandler;               // exception_unhandled_handler's value
ErrorExitHook g_exitHook = nullptr;      // how the process ends (tests replace it)
ErrorFrameQuery g_frameQuery = nullptr;  // the interpreter's running frame, when it runs
char g_eventName[512];                   // shared buffer of Error_EventName
char g_keyName[64];                      // shared buffer of Error_KeyName
bool g_composing = false;                // a report is being composed (its own failures end it)

[[noreturn]] void ExitProcess(int code) {
  if (g_exitHook != nullptr) g_exitHook(code);
  fflush(nullptr);
  std::_Exit(code);
}

// Reads an exception struct's member without creating it; null when absent.
const RValue* FindMember(const RValue& value, const char* name) {
  if (value.Kind() != VALUE_OBJECT || value.obj == nullptr) return nullptr;
  int32_t id = Variable_FindSlotId(name);
  if (id < 0) return nullptr;
  return value.obj->GetSlotAlt(id);
}

bool IsExceptionStruct(const RValue& value) {
  return value.Kind() == VALUE_OBJECT && value.obj != nullptr && value.obj->className != nullptr &&
         strcmp(value.obj->className, "KZTKLException") == 0;
}

// Appends formatted text to a fixed buffer, cutting at its end.
void AppendF(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AppendF(char* buffer, size_t size, const char* format, ...) {
  size_t used = strlen(buffer);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

// The number formed by the decimal digits at the end of a text, or -1.
int32_t TrailingNumber(const char* text) {
  size_t n = strlen(text);
  size_t start = n;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
    --start;
  if (start == n || n - start > 9) return -1;
  return static_cast<int32_t>(strtol(text + start, nullptr, 10));
}

// The exception prototype: class "[[KZTKLException]]", no prototype, a
// "toString" member holding the struct-text function object.
KZObjectBase* NewExceptionPrototype() {
  RValue proto;
  RValue_NewStruct(proto);
  KZObjectBase* object = proto.obj;
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  object->className = "[[KZTKLException]]";
  KZObjectBase* toString = JS_NewFunctionObject(JS_StructToString, 0, false);
  object->AddMemberObject("toString", toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  return object;
}

bool g_handingToDebugger = false;  // a runtime error is waiting for the debugger

// While a debugger is connected a runtime error does not end the game: its report becomes the
// debugger's pending error text, the game waits while the debugger holds it paused, and the
// caller goes on with its neutral result. An error raised meanwhile is only marked.
bool HandToDebugger(const char* message) {
  const RuntimeServices& services = Runtime_Services();
  if (services.debugIsConnected == nullptr || !services.debugIsConnected()) return false;
  if (g_handingToDebugger) {
    g_occurred = true;
    return true;
  }
  struct Handing {
    Handing() { g_handingToDebugger = true; }
    ~Handing() { g_handingToDebugger = false; }
  } handing;
  std::string report = message;
  try {
    Error_ComposeFatal(message);
  } catch (const KZTKLException& e) {
    const char* longMessage = e.MemberText("longMessage");
    if (longMessage != nullptr && *longMessage != '\0') report = longMessage;
  }
  if (OutputConsole != nullptr) OutputConsole->Print("ERROR!!! :: %s\n", report.c_str());
  if (services.debugSetPendingError != nullptr) services.debugSetPendingError(report.c_str());
  if (services.debugWaitWhilePaused != nullptr) services.debugWaitWhilePaused();
  if (services.debugSetPendingError != nullptr) services.debugSetPendingError(nullptr);
  return true;
}

// Raises a composed report unless errors are suppressed by now.
void Raise(const char* message) {
  if (g_suppressed) {
    g_occurred = true;
    return;
  }
  if (HandToDebugger(message)) return;
  Error_ComposeFatal(message);
}

}  // namespace

// ---------------------------------------------------------------------------
// Exception value

const char* KZTKLException::Message() const {
  if (value.Kind() == VALUE_STRING) return RValue_StringOrEmpty(value);
  return MemberText("message");
}

const char* KZTKLException::MemberText(const char* name) const {
  const RValue* member = FindMember(value, name);
  return member != nullptr ? RValue_StringOrEmpty(*member) : "";
}

// ---------------------------------------------------------------------------
// Raisers

void Error_Runtime(const char* format, ...) {
  if (g_suppressed) {
    g_occurred = true;
    return;
  }
  char message[kMessageBytes];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
  va_end(args);
  if (n < 0) message[0] = '\0';
  Raise(message);
}

void Error_RuntimeText(const char* text) {
  if (g_suppressed) {
    g_occurred = true;
    return;
  }
  char message[kMessageBytes];
  snprintf(message, sizeof message, "%s", text != nullptr ? text : "");
  Raise(message);
}

void Error_ComposeFatal(const char* message) {
  if (message == nullptr) message = "";
  if (g_composing) {
    // Making the report failed (out of memory): throw the bare message.
    RValue text;
    RValue_MakeString(text, message);
    throw KZTKLException(text);
  }
  struct Composing {
    Composing() { g_composing = true; }
    ~Composing() { g_composing = false; }
  } composing;
  const RunningEvent& event = Event_Current();
  int32_t action = event.action + 1;
  ErrorFrameInfo frame;
  bool haveFrame = g_frameQuery != nullptr && g_frameQuery(&frame);
  const char* file = nullptr;
  int32_t line = 0;
  if (haveFrame && frame.hasDebugInfo) {
    file = frame.file;
    line = frame.line;
    if (file != nullptr && strncmp(file, "tkl_Object", 10) == 0) {
      int32_t number = TrailingNumber(file);
      if (number >= 0) action = number;
    }
  }

  // Stack texts, innermost first.
  std::vector<std::string> stack;
  for (StackTraceFrame* f = StackTrace_Head(); f != nullptr; f = f->previous) {
    const char* name = f->name != nullptr ? f->name : "";
    if (f->line < 0) {
      stack.emplace_back(name);
    } else {
      stack.emplace_back(std::string(name) + " (line " + std::to_string(f->line) + ")");
    }
  }

  std::vector<char> report(kReportBytes, '\0');
  char* buffer = report.data();
  switch (event.type) {
    case EVENT_TYPE_ROOM_CREATION:
      snprintf(buffer, kReportBytes, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
               "", Services_CurrentRoomName(), message);
      break;
    case EVENT_TYPE_SHADER_COMPILE: {
      const ShaderCompileState& shader = Shader_CompileState();
      const char* head = shader.fragment
                             ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                             : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
      snprintf(buffer, kReportBytes, "%s%s\n\n\n%s\n", head,
               shader.name != nullptr ? shader.name : "", message);
      break;
    }
    case EVENT_TYPE_TIMELINE:
      snprintf(buffer, kReportBytes,
               "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "", action,
               event.number, Services_TimeLineName(event.object), message);
      break;
    default: {
      std::string eventName = Error_EventName(event.type, event.number);
      snprintf(buffer, kReportBytes, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
               "", action, eventName.c_str(), Services_ObjectName(event.object), message);
      break;
    }
  }

  std::string longMessage;
  if (haveFrame) {
    longMessage = buffer;
    longMessage += "\n";
    const char* name = frame.name != nullptr ? frame.name : "";
    char where[2048];
    if (frame.hasDebugInfo)
      snprintf(where, sizeof where, " at %s (line %d) - %s\n", file != nullptr ? file : name, line,
               frame.sourceLine != nullptr ? frame.sourceLine : "");
    else
      snprintf(where, sizeof where, "at %s\n", name);
    longMessage += where;
  } else {
    longMessage = buffer;
  }

  CInstance* self =
      haveFrame ? frame.self : reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
  CInstance* other = haveFrame ? frame.other : self;
  const char* script = file != nullptr                        ? file
                       : (haveFrame && frame.name != nullptr) ? frame.name
                                                              : "unknown";
  std::vector<const char*> texts;
  texts.reserve(stack.size());
  for (const std::string& s : stack)
    texts.push_back(s.c_str());
  KZTKLException exception;
  KZTKLException_Create(exception.value, self, other, message, longMessage.c_str(), script, line,
                        texts.data(), static_cast<int32_t>(texts.size()));
  throw exception;
}

void KZTKLException_Create(RValue& exception, CInstance* self, CInstance* other,
                           const char* message, const char* longMessage, const char* script,
                           int32_t line, const char* const* stackTexts, int32_t stackCount) {
  exception.Free();
  RValue holder;
  JS_InitOrdinaryObject(holder);
  KZObjectBase* object = holder.obj;
  KZObjectBase* proto = NewExceptionPrototype();
  KZObjectBase::SetPrototype(object, proto);
  GC_WriteBarrier(object, proto);
  object->className = "KZTKLException";

  GCRootScope root(object);
  RValue text;
  RValue_MakeString(text, message != nullptr ? message : "");
  object->AddMemberValue("message", text,
                         PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  RValue_SetString(text, longMessage != nullptr ? longMessage : "");
  object->AddMemberValue("longMessage", text,
                         PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  RValue_SetString(text, script != nullptr ? script : "");
  object->AddMemberValue("script", text,
                         PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  object->AddMemberReal("line", line,
                        PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);

  RValue stack;
  RValue_SetNewArray(stack, 0);
  if (stackCount < 0) stackCount = 0;
  {
    GCRootScope arrayRoot(stack.arr);
    for (int32_t i = stackCount - 1; i >= 0; --i) {
      RValue element;
      RValue_MakeString(element,
                        stackTexts != nullptr && stackTexts[i] != nullptr ? stackTexts[i] : "");
      Variable_WriteSlot(&stack, &element, object, i);
    }
  }
  object->AddMemberValue("stacktrace", stack,
                         PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
  exception = holder;
}

// ---------------------------------------------------------------------------
// Unhandled exceptions and the error window

void Error_ReportUnhandledException(const RValue& value) {
  const RValue& handler = g_unhandledHandler;
  bool callable = handler.Kind() == VALUE_OBJECT && KZObjectBase_IsMethod(handler.obj);
  if (callable) {
    RValue result;
    result.kind = VALUE_REAL;
    result.real = 1.0;
    CInstance* global = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
    RValue argument(value);
    RValue* args[1] = {&argument};
    try {
      Method_Call(global, global, result, 1, handler, args);
    } catch (const KZTKLException&) {
      // A handler that fails itself leaves the exit code it had reached.
    }
    g_suppressed = true;
    // A handler that leaves no number behind ends the process with 1.
    int code = 1;
    uint32_t kind = result.Kind();
    if (kind != VALUE_UNDEFINED && kind != VALUE_UNSET) code = RValue_ToInt32(result);
    ExitProcess(code);
  }

  TErrStreamConsole console;
  if (IsExceptionStruct(value)) {
    char banner[kBannerWidth + 2];
    memset(banner, '#', kBannerWidth);
    banner[kBannerWidth] = '\n';
    banner[kBannerWidth + 1] = '\0';
    const RValue* longMessage = FindMember(value, "longMessage");
    const char* text = longMessage != nullptr ? RValue_StringOrEmpty(*longMessage) : "";
    console.Print("%s", banner);
    // The console cuts one print at its format size: hand long text over in pieces.
    size_t length = strlen(text);
    for (size_t at = 0; at < length; at += TErrStreamConsole::kFormatBytes / 2) {
      int piece =
          static_cast<int>(std::min<size_t>(length - at, TErrStreamConsole::kFormatBytes / 2));
      console.Print("%.*s", piece, text + at);
    }
    console.Print("%s", banner);
    const RValue* stack = FindMember(value, "stacktrace");
    if (stack != nullptr && stack->Kind() == VALUE_ARRAY && stack->arr != nullptr) {
      for (int32_t i = 0; i < stack->arr->length; ++i)
        console.Print("%s\n", RValue_StringOrEmpty(stack->arr->items[i]));
    }
  } else {
    TextBlock block;
    {
      ErrorSuppressScope quiet;
      RValue_ToString(block, value);
    }
    console.Print("%s\n", block.text != nullptr ? block.text : "");
    TextBlock_Free(block);
  }
  Error_Show(console.Text());
  ExitProcess(1);
}

void Error_Show(const char* text) {
  if (g_fatal) return;
  if (text == nullptr) text = "";
  if (!g_RunnerSettings.headless && g_windowEnabled) {
    Error_Dialog(text);
  } else {
    // No window: its text goes to the error stream in its place.
    char* window = Error_FormatDialogText(text);
    if (window != nullptr) fprintf(stderr, "%s\n", window);
    MemoryManager_Free(window);
  }
  if (Runtime_Services().ioClear != nullptr) Runtime_Services().ioClear();
  g_lastText = text;
  if (!g_suppressed && OutputConsole != nullptr) OutputConsole->Print("ERROR!!! :: %s\n", text);
  g_shown = true;
  g_fatal = true;
  Run_SetPendingRoom(ROOM_PENDING_STOP);
  if (Runtime_Services().windowPostQuit != nullptr) Runtime_Services().windowPostQuit();
}

char* Error_FormatDialogText(const char* text) {
  if (text == nullptr) text = "";
  size_t size = 2 * strlen(text) + 256;
  char* out = static_cast<char*>(MemoryManager_Alloc(size, "Files/Base/Common", __LINE__, true));
  if (out == nullptr) return nullptr;
  std::string lineText;
  snprintf(out, size, "\r\n%s\r\n", kDialogRule);
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      AppendF(out, size, "%s\r\n", lineText.c_str());
      lineText.clear();
      if (p[1] == '\r' || p[1] == '\n') ++p;
    } else if (c == '\t') {
      lineText += "       ";
    } else {
      lineText += c;
    }
    if (lineText.size() >= size) lineText.resize(size - 1);
  }
  AppendF(out, size, "%s", lineText.c_str());
  return out;
}

void Error_Dialog(const char* text) {
  char* window = Error_FormatDialogText(text);
  if (window == nullptr) return;
  const RuntimeServices& services = Runtime_Services();
  if (services.debugIsConnected != nullptr && services.debugIsConnected()) {
    if (services.debugSetPendingError != nullptr) services.debugSetPendingError(window);
    if (services.debugWaitWhilePaused != nullptr) services.debugWaitWhilePaused();
    if (services.debugSetPendingError != nullptr) services.debugSetPendingError(nullptr);
  } else {
    fprintf(stderr, "%s\n", window);
    if (services.errorWindow != nullptr) services.errorWindow(window);
  }
  MemoryManager_Free(window);
}

// ---------------------------------------------------------------------------
// Names

const char* Error_EventName(int32_t type, int32_t number) {
  char* b = g_eventName;
  size_t n = sizeof g_eventName;
  switch (type) {
    case 0:
      return strcpy(b, "Create Event");
    case 1:
      return strcpy(b, "Destroy Event");
    case 2:
      snprintf(b, n, "Alarm Event for alarm %d", number);
      return b;
    case 3:
      snprintf(b, n, " Step Event%d", number);
      return b;
    case 4:
      snprintf(b, n, " Step Event%s", Services_ObjectName(number));
      return b;
    case 5:
      snprintf(b, n, "Keyboard Event for %s Key", Error_KeyName(number));
      return b;
    case 6:
      snprintf(b, n, "Mouse Event for %s", Error_MouseEventName(number));
      return b;
    case 7:
      if (number < 60)
        snprintf(b, n, "Other Event: %s", Error_OtherEventName(number));
      else
        snprintf(b, n, "Async Event: %s", Error_AsyncEventName(number));
      return b;
    case 8:
      return strcpy(b, "Draw Event");
    case 9:
      snprintf(b, n, "Key Press Event for %s Key", Error_KeyName(number));
      return b;
    case 10:
      snprintf(b, n, "Key Release Event for %s Key", Error_KeyName(number));
      return b;
    case 14:
      return strcpy(b, "PreCreate Event");
    default:
      return strcpy(b, "<Unknown Event>");
  }
}

const char* Error_KeyName(int32_t code) {
  switch (code) {
    case 0:
      return "<no key>";
    case 1:
      return "<any key>";
    case 8:
      return "<Backspace>";
    case 9:
      return "<Tab>";
    case 13:
      return "<Enter>";
    case 16:
      return "<Shift>";
    case 17:
      return "<Ctrl>";
    case 18:
      return "<Alt>";
    case 27:
      return "<Escape>";
    case 32:
      return "<Space>";
    case 33:
      return "<Page Up>";
    case 34:
      return "<Page Down>";
    case 35:
      return "<End>";
    case 36:
      return "<Home>";
    case 37:
      return "<Left>";
    case 38:
      return "<Up>";
    case 39:
      return "<Right>";
    case 40:
      return "<Down>";
    case 45:
      return "<Insert>";
    case 46:
      return "<Delete>";
    case 106:
      return "Keypad *";
    case 107:
      return "Keypad +";
    case 109:
      return "Keypad -";
    case 110:
      return "Keypad .";
    case 111:
      return "Keypad /";
    default:
      break;
  }
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
    snprintf(g_keyName, sizeof g_keyName, "%c-key", static_cast<char>(code));
    return g_keyName;
  }
  if (code >= 96 && code <= 105) {
    snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", code - 96);
    return g_keyName;
  }
  if (code >= 112 && code <= 123) {
    snprintf(g_keyName, sizeof g_keyName, "F%d", code - 111);
    return g_keyName;
  }
  return "<unknown>";
}

const char* Error_MouseEventName(int32_t number) {
  static const char* const kButtons[] = {"Left Button",     "Right Button",  "Middle Button",
                                         "No Button",       "Left Pressed",  "Right Pressed",
                                         "Middle Pressed",  "Left Released", "Right Released",
                                         "Middle Released", "Mouse Enter",   "Mouse Leave"};
  static const char* const kJoy1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
                                      "Joystick 1 Down"};
  static const char* const kJoy2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
                                      "Joystick 2 Down"};
  static const char* const kJoy1Buttons[] = {
      "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
      "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8"};
  static const char* const kJoy2Buttons[] = {
      "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
      "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8"};
  static const char* const kGlobal[] = {
      "Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
      "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
      "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
  if (number >= 0 && number <= 11) return kButtons[number];
  if (number >= 16 && number <= 19) return kJoy1[number - 16];
  if (number >= 21 && number <= 28) return kJoy1Buttons[number - 21];
  if (number >= 31 && number <= 34) return kJoy2[number - 31];
  if (number >= 36 && number <= 43) return kJoy2Buttons[number - 36];
  if (number >= 50 && number <= 58) return kGlobal[number - 50];
  if (number == 60) return "Mouse Wheel Up";
  if (number == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

const char* Error_OtherEventName(int32_t number) {
  static const char* const kFirst[] = {
      "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
      "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health"};
  static const char* const kUser[] = {
      "User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
      "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
      "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
      "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
  static const char* const kOutside[] = {"Outside View 0", "Outside View 1", "Outside View 2",
                                         "Outside View 3", "Outside View 4", "Outside View 5",
                                         "Outside View 6", "Outside View 7"};
  static const char* const kBoundary[] = {"Boundary View 0", "Boundary View 1", "Boundary View 2",
                                          "Boundary View 3", "Boundary View 4", "Boundary View 5",
                                          "Boundary View 6", "Boundary View 7"};
  if (number >= 0 && number <= 9) return kFirst[number];
  if (number >= 10 && number <= 25) return kUser[number - 10];
  if (number == 30) return "Close Button";
  if (number >= 40 && number <= 47) return kOutside[number - 40];
  if (number >= 50 && number <= 57) return kBoundary[number - 50];
  if (number == 58) return "Animation Update";
  return "<unknown>";
}

const char* Error_AsyncEventName(int32_t number) {
  switch (number) {
    case 60:
      return "Image Loaded";
    case 61:
      return "Sound Loaded";
    case 62:
      return "HTTP";
    case 63:
      return "Dialog";
    case 67:
      return "Cloud";
    case 68:
      return "Networking";
    case 69:
      return "Steam";
    case 70:
      return "Social";
    case 71:
      return "Push";
    case 72:
      return "Save-Load";
    case 73:
      return "Audio Recording";
    case 74:
      return "Audio Playback";
    case 75:
      return "System Event";
    default:
      return "<unknown>";
  }
}

// ---------------------------------------------------------------------------
// State

bool Error_SetSuppressed(bool on) {
  bool previous = g_suppressed;
  g_suppressed = on;
  return previous;
}

bool Error_IsSuppressed() {
  return g_suppressed;
}

bool Error_Occurred() {
  return g_occurred;
}

void Error_ClearOccurred() {
  g_occurred = false;
}

const char* Error_LastText() {
  return g_lastText.c_str();
}

bool Error_WasShown() {
  return g_shown;
}

void Error_SetShown(bool shown) {
  g_shown = shown;
}

void Error_SetLastText(const char* text) {
  g_lastText = text != nullptr ? text : "";
}

bool Error_IsFatal() {
  return g_fatal;
}

void Error_SetWindowEnabled(bool on) {
  g_windowEnabled = on;
}

void Error_SetUnhandledHandler(const RValue& handler) {
  g_unhandledHandler = handler;
}

const RValue& Error_GetUnhandledHandler() {
  return g_unhandledHandler;
}

ErrorExitHook Error_SetExitHook(ErrorExitHook hook) {
  ErrorExitHook previous = g_exitHook;
  g_exitHook = hook;
  return previous;
}

void Error_SetFrameQuery(ErrorFrameQuery query) {
  g_frameQuery = query;
}

void Error_Shutdown() {
  g_suppressed = false;
  g_occurred = false;
  g_lastText.clear();
  g_shown = false;
  g_fatal = false;
  g_windowEnabled = true;
  g_unhandledHandler.Free();
  g_exitHook = nullptr;
  g_frameQuery = nullptr;
  g_composing = false;
}
