// The folders the file layer resolves names against: game folder, save-area root, program
// directory.
#pragma once

#include <string>

// Folder that holds the game data file; the layer only ever reads there. A
// trailing '/' is added when missing. Empty means "not known yet".
void Paths_SetGameDirectory(const std::string& folder);
// The game folder with a trailing '/', or the empty text when not set.
std::string Paths_GetGameDirectory();

// The game's folder name inside the per-user data folder. Changing it forgets
// a computed save-area root (an explicitly set root is kept).
void Paths_SetGameName(const std::string& name);
std::string Paths_GetGameName();

// Overrides the save-area root (tests, the host). Empty returns to the
// computed root. A trailing '/' is added when missing.
void Paths_SetSaveAreaRoot(const std::string& folder);
// $XDG_DATA_HOME (default $HOME/.local/share) + '/' + game name + '/', computed
// once and kept; the empty text while the game name is empty or no base folder
// can be found.
std::string Paths_GetSaveAreaRoot();

// Folder of the game data file as named when it was loaded (may be empty).
void Paths_SetProgramDirectory(const std::string& folder);
std::string Paths_GetProgramDirectory();

// Forgets every folder (start of a test, restart of the runner).
void Paths_Reset();
