// The modal dialog built-ins: message, question, text and number prompts, and the open and save
// file dialogs, through the platform's dialog host. Every one ends by clearing the input state,
// so keys held while the dialog was up do not stay down.
#include "input/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/files.h"
#include "data/text_helpers.h"
#include "input/hooks.h"
#include "input/input.h"
#include "platform/dialog.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

std::string g_caption;
bool g_version2 = false;
bool g_quiet = false;

std::string ValueText(const RValue& value) {
  TextBlock block;
  RValue_ToString(block, value);
  std::string text = block.text != nullptr ? std::string(block.text, block.length) : std::string();
  TextBlock_Free(block);
  return text;
}

// The value's text with the legacy '#' newline rule (older game data only).
std::string ShownText(const RValue& value) {
  std::string text = ValueText(value);
  String_ConvertHashNewlines(text, g_version2);
  return text;
}

// While a debugger is connected its link is serviced by its own thread for as long as a modal
// dialog blocks the main thread.
struct DebuggerServiceScope {
  DebuggerServiceScope() {
    const RuntimeServices& s = Runtime_Services();
    running = s.debugIsConnected != nullptr && s.debugIsConnected() &&
              Input_Hooks().debugStartThread != nullptr;
    if (running) Input_Hooks().debugStartThread();
  }
  ~DebuggerServiceScope() {
    if (running && Input_Hooks().debugStopThread != nullptr) Input_Hooks().debugStopThread();
  }
  DebuggerServiceScope(const DebuggerServiceScope&) = delete;
  DebuggerServiceScope& operator=(const DebuggerServiceScope&) = delete;
  bool running = false;
};

// The message and the question tell the debugger a modal dialog is up (version-2 data).
void AnnounceModal() {
  if (g_version2 && !g_quiet && Input_Hooks().debugOutput != nullptr)
    Input_Hooks().debugOutput("Show modal dialog", 1);
}

DialogAnswer Run(DialogKind kind, std::string prompt, std::string defaultText = {}) {
  DialogRequest request;
  request.kind = kind;
  request.title = g_caption;
  request.prompt = std::move(prompt);
  request.defaultText = std::move(defaultText);
  DebuggerServiceScope debugger;
  return DialogHost_RunModal(request);
}

}  // namespace

void Dialogs_ShowErrorWindow(const char* text) {
  DialogRequest request;
  request.kind = DialogKind::Error;
  request.title = "Code Error";
  request.prompt = text != nullptr ? text : "";
  DebuggerServiceScope debugger;
  DialogHost_RunModal(request);
}

void F_ShowMessage(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  AnnounceModal();
  Run(DialogKind::Message, ShownText(a[0]));
  IO_Clear();
}

void F_ShowQuestion(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  AnnounceModal();
  const bool yes = Run(DialogKind::Question, ShownText(a[0])).ok;
  DebugConsole->Print(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  RValue_SetReal(r, yes ? 1.0 : 0.0);
  IO_Clear();
}

void F_GetString(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const DialogAnswer answer = Run(DialogKind::Input, ValueText(a[0]), ShownText(a[1]));
  RValue_SetString(r, answer.ok ? answer.text.c_str() : "");
  IO_Clear();
}

void F_GetInteger(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const DialogAnswer answer = Run(DialogKind::Input, ValueText(a[0]), ShownText(a[1]));
  // The longest leading decimal number: "12.5abc" is 12.5, a text without one 0.
  if (answer.ok) RValue_SetReal(r, strtod(answer.text.c_str(), nullptr));
  IO_Clear();
}

namespace {
void FileDialog(RValue& r, Args a, int32_t argc, bool save) {
  DialogRequest request;
  request.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
  request.title = g_caption;
  request.filter = RValue_StringOrEmpty(a[0]);
  request.defaultText = RValue_StringOrEmpty(a[1]);
  if (argc >= 4) {
    request.folder = RValue_StringOrEmpty(a[2]);
    request.prompt = RValue_StringOrEmpty(a[3]);
  }
  const DialogAnswer answer = DialogHost_RunModal(request);
  const bool chosen = answer.ok && !answer.text.empty();
  // The chosen file may then be opened (or written) by its full path, and only that file.
  if (chosen)
    LoadSave_AddAllowedPath(save ? ALLOWED_WRITE_PATHS : ALLOWED_READ_PATHS, answer.text.c_str(),
                            false);
  RValue_SetString(r, chosen ? answer.text.c_str() : "");
  IO_Clear();
}

}  // namespace

void F_GetOpenFilename(RValue& r, CInstance*, CInstance*, int32_t n, Args a) {
  FileDialog(r, a, n, false);
}
void F_GetSaveFilename(RValue& r, CInstance*, CInstance*, int32_t n, Args a) {
  FileDialog(r, a, n, true);
}

// ---- Asynchronous dialogs: one request record each on the asynchronous request list; only the
// oldest is on screen, the next shown once its answer was delivered.
namespace {

constexpr int32_t kAsyncKindDialog = 63;

int32_t CompleteDialog(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut);

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  DIALOG_REQ_CONTEXT() : HTTP_REQ_CONTEXT(nullptr, 0, CompleteDialog, nullptr, nullptr, false) {}
  ~DIALOG_REQ_CONTEXT() override;
  DialogRequest request;
  int handle = -1;  // the host's, once shown
  DialogAnswer answer;
};

std::deque<DIALOG_REQ_CONTEXT*> g_dialogQueue;  // oldest first

void ShowNext() {
  if (g_dialogQueue.empty() || g_dialogQueue.front()->handle >= 0) return;
  g_dialogQueue.front()->handle = DialogHost_ShowAsync(g_dialogQueue.front()->request);
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  auto it = std::find(g_dialogQueue.begin(), g_dialogQueue.end(), this);
  if (it != g_dialogQueue.end()) g_dialogQueue.erase(it);
  std::fill(answer.password.begin(), answer.password.end(), '\0');
}

// The dialog poll, in every delivery pass.
void PollDialog(HTTP_REQ_CONTEXT* record) {
  auto* d = static_cast<DIALOG_REQ_CONTEXT*>(record);
  if (d->handle < 0 || record->state.load() == kRequestFinished) return;
  if (DialogHost_PollAsync(d->handle, &d->answer)) record->state.store(kRequestFinished);
}

int32_t CompleteDialog(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
  auto* d = static_cast<DIALOG_REQ_CONTEXT*>(record);
  const DialogAnswer& a = d->answer;
  const double id = d->id;
  switch (d->request.kind) {
    case DialogKind::Message: {
      const DsMapPair pairs[] = {{"id", id, nullptr}, {"status", 1, nullptr}};
      *mapOut = DsMap_CreateFromPairs(2, pairs);
      break;
    }
    case DialogKind::Question: {
      const DsMapPair pairs[] = {{"id", id, nullptr},
                                 {"result", 0, a.ok ? "1" : ""},
                                 {"value", a.ok ? 1.0 : 0.0, nullptr},
                                 {"status", a.ok ? 1.0 : 0.0, nullptr}};
      *mapOut = DsMap_CreateFromPairs(4, pairs);
      break;
    }
    case DialogKind::Login: {
      const bool named = a.ok && !a.text.empty();
      const DsMapPair pairs[] = {{"id", id, nullptr},
                                 {"username", 0, a.ok ? a.text.c_str() : ""},
                                 {"password", 0, a.ok ? a.password.c_str() : ""},
                                 {"status", named ? double(a.text.size() + 1) : 0.0, nullptr}};
      *mapOut = DsMap_CreateFromPairs(4, pairs);
      break;
    }
    default: {
      const std::string text = a.ok ? a.text : std::string();
      const DsMapPair pairs[] = {{"id", id, nullptr},
                                 {"result", 0, text.c_str()},
                                 {"value", strtod(text.c_str(), nullptr), nullptr},
                                 {"status", a.ok ? 1.0 : 0.0, nullptr}};
      *mapOut = DsMap_CreateFromPairs(4, pairs);
      break;
    }
  }
  auto it = std::find(g_dialogQueue.begin(), g_dialogQueue.end(), d);
  if (it != g_dialogQueue.end()) g_dialogQueue.erase(it);
  ShowNext();
  return kAsyncKindDialog;
}

int32_t StartAsync(DialogRequest request) {
  auto* d = new DIALOG_REQ_CONTEXT();
  d->request = std::move(request);
  d->perFrame = PollDialog;
  g_dialogQueue.push_back(d);
  ShowNext();
  return d->id;
}

DialogRequest AsyncRequest(DialogKind kind, std::string prompt, std::string defaultText = {}) {
  DialogRequest r;
  r.kind = kind;
  r.title = kind == DialogKind::Login ? "Login" : g_caption;
  r.prompt = std::move(prompt);
  r.defaultText = std::move(defaultText);
  return r;
}

}  // namespace

void F_ShowMessageAsync(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, StartAsync(AsyncRequest(DialogKind::Message, ShownText(a[0]))));
  IO_Clear();
}
void F_ShowQuestionAsync(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, StartAsync(AsyncRequest(DialogKind::Question, ShownText(a[0]))));
  IO_Clear();
}
void F_GetStringAsync(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, StartAsync(AsyncRequest(DialogKind::Input, ValueText(a[0]), ShownText(a[1]))));
}
// The default password is read and not passed on: a dialog that shows it would have to carry
// it on a command line other users can read.
void F_GetLoginAsync(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, StartAsync(AsyncRequest(DialogKind::Login, "", RValue_StringOrEmpty(a[0]))));
}

void Dialogs_Shutdown() {
  g_dialogQueue.clear();
  DialogHost_Shutdown();
}

namespace {

void LogLine(const char* line) {
  DebugConsole->Print("%s", line);
}

}  // namespace

void Dialogs_Configure(const std::string& caption, bool version2, bool quiet) {
  g_caption = caption;
  g_version2 = version2;
  g_quiet = quiet;
  DialogHost_SetLog(LogLine);
}

const std::string& Dialogs_Caption() {
  return g_caption;
}
