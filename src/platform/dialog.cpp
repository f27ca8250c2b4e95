// The dialog host. zenity runs as a child with an argument vector (posix_spawnp), never through a
// shell, and every script text is one "--option=value" element, so no text can become an option
// or a command.
#include "platform/dialog.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

extern char** environ;

namespace {

DialogBackend g_backend = DialogBackend::Responder;
std::string g_zenity = "zenity";
void (*g_log)(const char*) = nullptr;
std::deque<DialogAnswer> g_queued;
std::vector<DialogRequest> g_seen;

// An asynchronous dialog: the responder's answer waiting for the next poll, or a zenity child.
struct AsyncDialog {
  int handle = 0;
  DialogKind kind = DialogKind::Message;
  std::string filter;
  bool responder = false;
  DialogAnswer answer;  // the responder's
  pid_t pid = -1;
  int out = -1;  // the child's stdout, non-blocking
  std::string text;
};
std::vector<AsyncDialog> g_async;
int g_nextHandle = 1;

void Log(const std::string& line) {
  if (g_log != nullptr) g_log(line.c_str());
}

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message:
      return "message";
    case DialogKind::Question:
      return "question";
    case DialogKind::Input:
      return "input";
    case DialogKind::OpenFile:
      return "open file";
    case DialogKind::SaveFile:
      return "save file";
    case DialogKind::Login:
      return "login";
    case DialogKind::Error:
      return "error";
  }
  return "dialog";
}

DialogAnswer Respond(const DialogRequest& request) {
  g_seen.push_back(request);
  Log(std::string("Dialog (") + KindName(request.kind) + "): " + request.title + ": " +
      request.prompt + "\n");
  if (!g_queued.empty()) {
    DialogAnswer a = std::move(g_queued.front());
    g_queued.pop_front();
    return a;
  }
  DialogAnswer a;
  a.ok = request.kind == DialogKind::Message || request.kind == DialogKind::Error;
  return a;
}

// Escapes the markup characters of texts that zenity reads as Pango markup.
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// "desc|*.png;*.jpg|desc2|*.txt" -> "desc | *.png *.jpg", "desc2 | *.txt".
std::vector<std::string> FilterArguments(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(
        filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    out.push_back("--file-filter=" + parts[i] + " | " + patterns);
  }
  return out;
}

// The save dialog's default extension: after the first '.' that follows the first '|', up to
// the next '|' or ';'.
std::string DefaultExtension(const std::string& filter) {
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) return std::string();
  const size_t dot = filter.find('.', bar + 1);
  if (dot == std::string::npos) return std::string();
  const size_t end = filter.find_first_of("|;", dot + 1);
  std::string ext =
      filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
  if (ext.find_first_of("*?") != std::string::npos) return std::string();
  return ext;
}

std::string WithDefaultExtension(const std::string& path, const std::string& filter) {
  const std::string ext = DefaultExtension(filter);
  if (ext.empty()) return path;
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.find('.') != std::string::npos) return path;
  return path + "." + ext;
}

// Starts the program with the arguments, its stdout on a pipe; the child's id, or -1.
pid_t SpawnChild(const std::vector<std::string>& args, int* readEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(g_zenity.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, g_zenity.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  *readEnd = fds[0];
  return pid;
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads what the pipe holds into out: to its end, or (non-blocking) to what is there now.
void ReadInto(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out->append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

// Runs the program with the arguments; collects stdout; returns the exit status, or -1 when
// it could not start or did not exit normally.
int RunChild(const std::vector<std::string>& args, std::string* out) {
  int fd = -1;
  const pid_t pid = SpawnChild(args, &fd);
  if (pid < 0) return -1;
  ReadInto(fd, out);
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCode(status);
}

// The answer of a finished zenity child from its exit code and output.
DialogAnswer ZenityAnswer(DialogKind kind, const std::string& filter, int code, std::string out) {
  DialogAnswer a;
  if (code != 0 && code != 1) {
    Log("Dialog: " + g_zenity + " failed (" + std::to_string(code) + "), answering Cancel\n");
    return a;
  }
  a.ok = code == 0;
  if (!a.ok) return a;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  a.text = std::move(out);
  if (kind == DialogKind::Login) {
    // "user|password": the user name cannot hold '|' through zenity.
    const size_t bar = a.text.find('|');
    if (bar != std::string::npos) {
      a.password = a.text.substr(bar + 1);
      a.text.resize(bar);
    }
  }
  if (kind == DialogKind::Input || kind == DialogKind::Login) a.text = Utf8_CutChars(a.text, 4096);
  if (kind == DialogKind::SaveFile && !a.text.empty())
    a.text = WithDefaultExtension(a.text, filter);
  return a;
}

DialogAnswer RunZenity(const DialogRequest& request) {
  std::string out;
  const int code = RunChild(Zenity_Arguments(request), &out);
  return ZenityAnswer(request.kind, request.filter, code, std::move(out));
}


// The error window: its text with Abort, Copy and Clear. Copy puts the text on the clipboard
// and Clear empties it, each showing the window again; Abort (or a box that cannot be shown)
// ends it.
DialogAnswer RunSdlError(const DialogRequest& request) {
  enum : int { kAbort = 3, kCopy = 1063, kClear = 1064 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAbort,
       "Abort"},
      {0, kCopy, "Copy"},
      {0, kClear, "Clear"},
  };
  std::string text = request.prompt;
  DialogAnswer a;
  a.ok = true;
  for (;;) {
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.title = request.title.c_str();
    data.message = text.c_str();
    data.numbuttons = 3;
    data.buttons = buttons;
    int pressed = kAbort;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
      Log("Dialog: the error window could not be shown\n");
      return a;
    }
    if (pressed == kCopy) {
      SDL_SetClipboardText(text.c_str());
    } else if (pressed == kClear) {
      text = " ";
    } else {
      return a;
    }
  }
}

DialogAnswer RunSdl(const DialogRequest& request) {
  DialogAnswer a;
  if (request.kind == DialogKind::Message) {
    a.ok = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, request.title.c_str(),
                                    request.prompt.c_str(), nullptr) == 0;
    if (!a.ok) Log("Dialog: the message box could not be shown\n");
    a.ok = true;  // a message has only OK
    return a;
  }
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.title = request.title.c_str();
  data.message = request.prompt.c_str();
  data.numbuttons = 2;
  data.buttons = buttons;
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    Log("Dialog: the question could not be shown, answering No\n");
    return a;
  }
  a.ok = pressed == 1;
  return a;
}

}  // namespace

void DialogHost_SetBackend(DialogBackend backend) {
  g_backend = backend;
}
DialogBackend DialogHost_Backend() {
  return g_backend;
}
void DialogHost_SetZenityProgram(const char* program) {
  g_zenity = program != nullptr && *program != '\0' ? program : "zenity";
}
void DialogHost_SetLog(void (*log)(const char* line)) {
  g_log = log;
}

bool DialogHost_ZenityAvailable() {
  if (g_zenity.find('/') != std::string::npos) return access(g_zenity.c_str(), X_OK) == 0;
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/" + g_zenity).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

DialogAnswer DialogHost_RunModal(const DialogRequest& request) {
  switch (g_backend) {
    case DialogBackend::Responder:
      return Respond(request);
    case DialogBackend::Sdl:
      if (request.kind == DialogKind::Error) return RunSdlError(request);
      if (request.kind == DialogKind::Message || request.kind == DialogKind::Question)
        return RunSdl(request);
      return RunZenity(request);
    case DialogBackend::Zenity:
      if (request.kind == DialogKind::Error) return RunSdlError(request);
      return RunZenity(request);
  }
  return DialogAnswer{};
}

int DialogHost_ShowAsync(const DialogRequest& request) {
  AsyncDialog d;
  d.handle = g_nextHandle++;
  d.kind = request.kind;
  d.filter = request.filter;
  if (g_backend == DialogBackend::Responder) {
    d.responder = true;
    d.answer = Respond(request);
  } else {
    d.pid = SpawnChild(Zenity_Arguments(request), &d.out);
    if (d.pid >= 0) fcntl(d.out, F_SETFL, fcntl(d.out, F_GETFL) | O_NONBLOCK);
  }
  g_async.push_back(std::move(d));
  return g_async.back().handle;
}

bool DialogHost_PollAsync(int handle, DialogAnswer* answer) {
  for (size_t i = 0; i < g_async.size(); ++i) {
    AsyncDialog& d = g_async[i];
    if (d.handle != handle) continue;
    if (d.responder) {
      *answer = std::move(d.answer);
    } else if (d.pid < 0) {
      *answer = ZenityAnswer(d.kind, d.filter, -1, std::string());
    } else {
      ReadInto(d.out, &d.text);
      int status = 0;
      const pid_t done = waitpid(d.pid, &status, WNOHANG);
      if (done == 0) return false;
      ReadInto(d.out, &d.text);
      close(d.out);
      *answer =
          ZenityAnswer(d.kind, d.filter, done == d.pid ? ExitCode(status) : -1, std::move(d.text));
    }
    g_async.erase(g_async.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  return false;
}

void DialogHost_Shutdown() {
  for (AsyncDialog& d : g_async) {
    if (d.pid < 0) continue;
    kill(d.pid, SIGKILL);
    while (waitpid(d.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(d.out);
  }
  g_async.clear();
}

void DialogResponder_Queue(bool ok, const std::string& text, const std::string& password) {
  g_queued.push_back(DialogAnswer{ok, text, password});
}
const std::vector<DialogRequest>& DialogResponder_Seen() {
  return g_seen;
}
void DialogResponder_Reset() {
  g_queued.clear();
  g_seen.clear();
}

std::vector<std::string> Zenity_Arguments(const DialogRequest& r) {
  std::vector<std::string> args;
  switch (r.kind) {
    case DialogKind::Message:
    case DialogKind::Question:
    case DialogKind::Error:
      args.push_back(r.kind == DialogKind::Message    ? "--info"
                     : r.kind == DialogKind::Question ? "--question"
                                                      : "--error");
      args.push_back("--no-markup");
      args.push_back("--title=" + r.title);
      args.push_back("--text=" + r.prompt);
      break;
    case DialogKind::Input:
      args.push_back("--entry");
      args.push_back("--title=" + r.title);
      args.push_back("--text=" + EscapeMarkup(r.prompt));
      args.push_back("--entry-text=" + Utf8_CutBytes(r.defaultText, 8193));
      break;
    case DialogKind::Login:
      // The default password stays out of the vector; the field starts empty.
      args.push_back("--password");
      args.push_back("--username");
      args.push_back("--title=Login");
      break;
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
      args.push_back("--file-selection");
      if (!r.prompt.empty()) args.push_back("--title=" + r.prompt);
      if (r.kind == DialogKind::SaveFile) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
      }
      if (!r.folder.empty() || !r.defaultText.empty())
        args.push_back("--filename=" + Zenity_FileName(r.folder, r.defaultText));
      for (std::string& f : FilterArguments(r.filter))
        args.push_back(std::move(f));
      break;
  }
  return args;
}

std::string Zenity_FileName(const std::string& folder, const std::string& name) {
  const std::string cut = Utf8_CutBytes(name, 259);
  if (folder.empty()) return cut;
  if (folder.back() == '/') return folder + cut;
  return folder + "/" + cut;
}

std::string Utf8_CutBytes(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::string Utf8_CutChars(const std::string& text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}
