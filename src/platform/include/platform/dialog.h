// The dialog host: one interface over three back ends. The responder answers at once from a
// queue the tests fill (never blocking, never calling SDL); SDL's message box shows messages
// and questions; zenity, started as a child process with an argument vector, shows the rest.
#pragma once

#include <string>
#include <vector>

// Error: the runtime's error window, its text shown read-only with Abort, Copy (the text to the
// clipboard) and Clear (the text emptied); it ends with Abort.
enum class DialogKind { Message, Question, Input, OpenFile, SaveFile, Login, Error };

enum class DialogBackend { Responder, Sdl, Zenity };

struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  std::string title;        // the caption
  std::string prompt;       // message, question or prompt text; the title of a file dialog
  std::string defaultText;  // input default, or the file name of a file dialog
  std::string filter;       // file dialogs: "desc|*.png;*.jpg|..."
  std::string folder;       // file dialogs: the initial folder
  // Login: the default user name is defaultText; the default password never leaves the process
  // (an argument vector is readable by other local users), so it is not part of a request.
};

struct DialogAnswer {
  bool ok = false;       // OK or Yes
  std::string text;      // the entered text or the chosen path; login: the user name
  std::string password;  // login only
};

// The back end for every dialog from now on. Sdl serves messages and questions and hands the
// other kinds to zenity.
void DialogHost_SetBackend(DialogBackend backend);
DialogBackend DialogHost_Backend();
// The program run for zenity dialogs (looked up on PATH when it has no '/'); tests point it at
// a stub.
void DialogHost_SetZenityProgram(const char* program);
// True when the zenity program can be found and run.
bool DialogHost_ZenityAvailable();
// Where the host's console lines go (one line each, ending in '\n'); null drops them.
void DialogHost_SetLog(void (*log)(const char* line));

// Shows a dialog and waits for its answer. The responder answers at once: the queued answer,
// else the safe default (OK for a message, Abort for the error window, No, Cancel otherwise).
// The error window is SDL's box under both other back ends.
DialogAnswer DialogHost_RunModal(const DialogRequest& request);

// Shows a dialog beside the game and returns a handle for polling; the answer never comes inside
// this call. Only one asynchronous dialog should be shown at a time.
int DialogHost_ShowAsync(const DialogRequest& request);
// The dialog poll (main thread, once per frame): true with the answer once the dialog closed.
// zenity children are reaped without blocking.
bool DialogHost_PollAsync(int handle, DialogAnswer* answer);
// Kills and reaps every child still running.
void DialogHost_Shutdown();

// ---- The responder's queue (tests).
void DialogResponder_Queue(bool ok, const std::string& text = std::string(),
                           const std::string& password = std::string());
// Every request the responder saw, oldest first.
const std::vector<DialogRequest>& DialogResponder_Seen();
void DialogResponder_Reset();

// ---- zenity's argument vector for a request, without the program name (exposed for tests).
std::vector<std::string> Zenity_Arguments(const DialogRequest& request);
// The folder and file name joined for --filename, the name cut to 259 bytes on a character
// boundary.
std::string Zenity_FileName(const std::string& folder, const std::string& name);
// Cuts a UTF-8 text to at most maxBytes bytes without splitting a character.
std::string Utf8_CutBytes(const std::string& text, size_t maxBytes);
// Cuts a UTF-8 text to at most maxChars characters.
std::string Utf8_CutChars(const std::string& text, size_t maxChars);
