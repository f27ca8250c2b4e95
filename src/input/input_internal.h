// Shared between the input files: the record and playback file and the virtual-key step.
#pragma once

#include "input/hooks.h"
#include "input/input.h"

// The hooks the other subsystems installed (Input_Hooks() is the public way to them).
extern InputHooks g_inputHooks;

// Opens the record or playback file of the settings (playback wins); closes any open one.
void IO_OpenRecordFile(const InputSettings& settings);
void IO_CloseRecordFile();
bool IO_PlaybackOn();
bool IO_RecordOn();
void IO_RecordWriteFrame();
void IO_PlaybackReadFrame();

// The virtual-key table's life and per-step merge.
void IO_VirtualKeysCreate();
void IO_VirtualKeysFree();
void IO_UpdateVirtualKeys();
