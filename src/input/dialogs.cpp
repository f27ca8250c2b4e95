// The modal dialog built-ins: message, question, text and number prompts, and the open and save
// file dialogs, through the platform's dialog host. Every one ends by clearing the input state,
// so keys held while the dialog was up do not stay down.
#include "input/dialogs.h"

#include <cstdlib>
#include <string>

#include "core/console.h"
#include "data/files.h"
#include "data/text_helpers.h"
#include "input/input.h"
#include "platform/dialog.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

std::string g_caption;
bool g_version2 = false;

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

DialogAnswer Run(DialogKind kind, std::string prompt, std::string defaultText = {}) {
  DialogRequest request;
  request.kind = kind;
  request.title = g_caption;
  request.prompt = std::move(prompt);
  request.defaultText = std::move(defaultText);
  return DialogHost_RunModal(request);
}

}  // namespace

void F_ShowMessage(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Run(DialogKind::Message, ShownText(a[0]));
  IO_Clear();
}

void F_ShowQuestion(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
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

namespace {

void LogLine(const char* line) {
  DebugConsole->Print("%s", line);
}

}  // namespace

void Dialogs_Configure(const std::string& caption, bool version2) {
  g_caption = caption;
  g_version2 = version2;
  DialogHost_SetLog(LogLine);
}

const std::string& Dialogs_Caption() {
  return g_caption;
}
