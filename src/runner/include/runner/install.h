// What the runner's entry plugs into the host before it runs: the renderer, drawing, fonts,
// audio, sequences, skeleton sprites and instances, physics, cameras, the frame drawing, particles, the
// debugger link and the store services.
#pragma once

// Installs every subsystem's hooks, once per process, in the order they build on each other.
// The game module is the entry's own choice and is not part of it.
void Runner_InstallSubsystems();

#include <string>
#include <vector>

// The hook slots a game cannot run without that are still empty, by member name: the frame's
// stages, the frame drawing's hooks, and the input link's text and GUI hooks. Empty once the
// runner is installed and started.
std::vector<std::string> Runner_MissingHooks();
// Adds the last start-up step: it refuses to start the game (exit code 1), naming every slot
// Runner_MissingHooks finds empty, instead of letting a stage do nothing unseen. The shipped
// runner's entry asks for it; tests that install only part of the runner do not, and a test
// that asked switches it off again with `false`, for the later runs in its process.
void Runner_RequireHooks(bool required = true);
