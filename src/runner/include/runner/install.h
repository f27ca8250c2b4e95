// What the runner's entry plugs into the host before it runs: the renderer, drawing, fonts,
// audio, sequences, physics, cameras, the frame drawing, particles and the debugger link.
#pragma once

// Installs every subsystem's hooks, once per process, in the order they build on each other.
// The game module is the entry's own choice and is not part of it.
void Runner_InstallSubsystems();
