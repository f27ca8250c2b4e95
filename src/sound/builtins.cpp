// The audio built-ins: the "Sound.." registration list and the audio-system status event.
#include <cstring>

#include "core/console.h"
#include "host/runner.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sound/ogg.h"
#include "sound/sound.h"
#include "sound/sound_scripts.h"
#include "sound_internal.h"

namespace {

// Arguments a row reads beyond what the caller passed read as undefined.
const RValue* Args(int32_t argc, RValue* args, int32_t needed) {
  static thread_local RValue padded[4];
  if (argc >= needed) return args;
  for (int32_t i = 0; i < needed; ++i) {
    padded[i].Free();
    if (i < argc) padded[i] = args[i];
  }
  return padded;
}

bool AudioOff() { return Audio_SwitchedOff(); }

int32_t I(const RValue* a, int i) { return Arg_GetInt32(a, i); }
float F(const RValue* a, int i) { return Arg_GetFloat(a, i); }

void SetReal(RValue& result, double value) {
  result.Free();
  RValue_SetReal(result, value);
}

#define AUDIO_ROW(name) void name(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
#define GUARD \
  if (AudioOff()) return
// A guarded row that returns a real from its body.
#define REAL_ROW(name, expr)  \
  AUDIO_ROW(name) {           \
    (void)argc;               \
    GUARD;                    \
    const RValue* a = args;   \
    (void)a;                  \
    SetReal(result, (expr));  \
  }
// A guarded row with no result.
#define VOID_ROW(name, stmt) \
  AUDIO_ROW(name) {          \
    (void)argc;              \
    (void)result;            \
    GUARD;                   \
    const RValue* a = args;  \
    (void)a;                 \
    stmt;                    \
  }

// --- playback and sound control ---
REAL_ROW(F_PlaySound, Audio_PlaySoundSimple(I(a, 0), F(a, 1), I(a, 2)))
REAL_ROW(F_PlaySoundAt, Audio_PlaySoundAt(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5),
                                          F(a, 6), I(a, 7), F(a, 8)))
REAL_ROW(F_PlaySoundOn, Audio_PlaySoundOn(I(a, 0), I(a, 1), I(a, 2), F(a, 3)))
VOID_ROW(F_StopSound, Audio_StopSound(I(a, 0)))
VOID_ROW(F_StopAll, Audio_StopAll(false))
VOID_ROW(F_PauseSound, Audio_PauseSound(I(a, 0)))
VOID_ROW(F_ResumeSound, Audio_ResumeSound(I(a, 0)))
VOID_ROW(F_PauseAll, Audio_PauseAll())
VOID_ROW(F_ResumeAll, Audio_ResumeAll())
REAL_ROW(F_IsPlaying, Audio_IsPlaying(I(a, 0)))
REAL_ROW(F_IsPaused, Audio_SoundIsPaused(I(a, 0)))
REAL_ROW(F_Exists, Audio_Exists(I(a, 0)))
AUDIO_ROW(F_SoundIsPlayable) { SetReal(result, Audio_Exists(Arg_GetInt32(Args(argc, args, 1), 0))); }
VOID_ROW(F_SoundGain, Audio_SoundGain(I(a, 0), F(a, 1), I(a, 2)))
REAL_ROW(F_SoundGetGain, Audio_SoundGetGain(I(a, 0)))
VOID_ROW(F_SoundPitch, Audio_SoundPitch(I(a, 0), F(a, 1)))
REAL_ROW(F_SoundGetPitch, Audio_SoundGetPitch(I(a, 0)))
REAL_ROW(F_SoundLength, Audio_SoundLength(I(a, 0)))
VOID_ROW(F_SoundSetTrackPosition, Audio_SoundSetTrackPosition(I(a, 0), F(a, 1)))
REAL_ROW(F_SoundGetTrackPosition, Audio_GetTrackPos(I(a, 0)))
REAL_ROW(F_SoundGetListenerMask, Audio_SoundGetListenerMask(I(a, 0)))
VOID_ROW(F_SoundSetListenerMask, Audio_SoundSetListenerMask(I(a, 0), I(a, 1)))
AUDIO_ROW(F_GetName) {
  GUARD;
  result.Free();
  RValue_SetString(result, Audio_GetName(Arg_GetInt32(Args(argc, args, 1), 0)));
}
REAL_ROW(F_GetType, Audio_GetType(I(a, 0)))
VOID_ROW(F_FalloffSetModel, Audio_FalloffSetModel(I(a, 0)))
VOID_ROW(F_ChannelNum, Audio_ChannelNum(I(a, 0)))
REAL_ROW(F_System, Audio_IsAvailable() ? 1 : 0)
AUDIO_ROW(F_SystemIsAvailable) { SetReal(result, 1); }
VOID_ROW(F_Debug, Audio_SetDebugFlags(Arg_GetReal(a, 0) > 0 ? kAudioDebugPage : 0))
AUDIO_ROW(F_MciCommand) {
  // No media-control string interface exists here: the reply is empty and the text is not
  // passed to anything.
  result.Free();
  RValue_SetString(result, "");
}

// --- emitters and listener ---
REAL_ROW(F_EmitterCreate, Audio_EmitterCreate())
VOID_ROW(F_EmitterFree, Audio_EmitterFree(I(a, 0)))
REAL_ROW(F_EmitterExists, Audio_EmitterExists(I(a, 0)))
VOID_ROW(F_EmitterPosition, Audio_EmitterPosition(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
VOID_ROW(F_EmitterVelocity, Audio_EmitterVelocity(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
VOID_ROW(F_EmitterFalloff, Audio_EmitterSetFalloff(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
VOID_ROW(F_EmitterGain, Audio_EmitterGain(I(a, 0), F(a, 1)))
VOID_ROW(F_EmitterPitch, Audio_EmitterPitch(I(a, 0), F(a, 1)))
REAL_ROW(F_EmitterGetGain, Audio_EmitterGetGain(I(a, 0)))
REAL_ROW(F_EmitterGetPitch, Audio_EmitterGetPitch(I(a, 0)))
float EmitterComponent(int32_t emitter, bool velocity, int axis) {
  float v[3];
  if (velocity) Audio_EmitterGetVelocity(emitter, v);
  else Audio_EmitterGetPosition(emitter, v);
  return v[axis];
}
REAL_ROW(F_EmitterGetX, EmitterComponent(I(a, 0), false, 0))
REAL_ROW(F_EmitterGetY, EmitterComponent(I(a, 0), false, 1))
REAL_ROW(F_EmitterGetZ, EmitterComponent(I(a, 0), false, 2))
REAL_ROW(F_EmitterGetVx, EmitterComponent(I(a, 0), true, 0))
REAL_ROW(F_EmitterGetVy, EmitterComponent(I(a, 0), true, 1))
REAL_ROW(F_EmitterGetVz, EmitterComponent(I(a, 0), true, 2))
REAL_ROW(F_EmitterGetListenerMask, Audio_EmitterGetListenerMask(I(a, 0)))
VOID_ROW(F_EmitterSetListenerMask, Audio_EmitterSetListenerMask(I(a, 0), I(a, 1)))
VOID_ROW(F_ListenerPosition, Audio_ListenerSetPosition(0, F(a, 0), F(a, 1), F(a, 2)))
VOID_ROW(F_ListenerSetPosition, Audio_ListenerSetPosition(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
VOID_ROW(F_ListenerVelocity, Audio_ListenerSetVelocity(0, F(a, 0), F(a, 1), F(a, 2)))
VOID_ROW(F_ListenerSetVelocity, Audio_ListenerSetVelocity(I(a, 0), F(a, 1), F(a, 2), F(a, 3)))
VOID_ROW(F_ListenerOrientation,
         Audio_ListenerSetOrientation(0, F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5)))
VOID_ROW(F_ListenerSetOrientation, Audio_ListenerSetOrientation(I(a, 0), F(a, 1), F(a, 2), F(a, 3),
                                                               F(a, 4), F(a, 5), F(a, 6)))
REAL_ROW(F_ListenerGetData, Audio_ListenerGetData(I(a, 0)))
VOID_ROW(F_MasterGain, Audio_SetMasterGain(0, F(a, 0)))
VOID_ROW(F_SetMasterGain, Audio_SetMasterGain(I(a, 0), F(a, 1)))
REAL_ROW(F_GetMasterGain, Audio_GetMasterGain(I(a, 0)))
REAL_ROW(F_GetListenerCount, Audio_GetListenerCount())
AUDIO_ROW(F_GetListenerInfo) {
  GUARD;
  SetReal(result, Audio_GetListenerInfo(Arg_GetInt32(Args(argc, args, 1), 0)));
}
REAL_ROW(F_GetListenerMask, Audio_GetListenerMask())
VOID_ROW(F_SetListenerMask, Audio_SetListenerMask(I(a, 0)))

// --- audio groups ---
REAL_ROW(F_GroupLoad, AudioGroup_StartLoad(I(a, 0)))
REAL_ROW(F_GroupUnload, AudioGroup_Unload(I(a, 0)))
REAL_ROW(F_GroupIsLoaded, AudioGroup_IsLoaded(I(a, 0)))
REAL_ROW(F_GroupLoadProgress, AudioGroup_GetLoadProgress(I(a, 0)))
AUDIO_ROW(F_GroupName) {
  GUARD;
  result.Free();
  RValue_SetString(result, AudioGroup_GetName(Arg_GetInt32(Args(argc, args, 1), 0)));
}
VOID_ROW(F_GroupStopAll, Audio_GroupStopAll(I(a, 0)))
VOID_ROW(F_GroupSetGain, Audio_GroupSetGain(I(a, 0), F(a, 1), I(a, 2)))

// --- buffer sounds, queues, streams and recording ---
REAL_ROW(F_CreateBufferSound,
         Audio_CreateBufferSound(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5)))
REAL_ROW(F_FreeBufferSound, Audio_FreeBufferSound(I(a, 0)))
REAL_ROW(F_CreatePlayQueue, Audio_CreatePlayQueue(I(a, 0), I(a, 1), I(a, 2)))
REAL_ROW(F_QueueSound, Audio_QueueSound(I(a, 0), I(a, 1), I(a, 2), I(a, 3)))
AUDIO_ROW(F_FreePlayQueue) {
  GUARD;
  SetReal(result, Audio_FreePlayQueue(Arg_GetInt32(Args(argc, args, 1), 0)));
}
AUDIO_ROW(F_CreateStream) {
  GUARD;
  SetReal(result, Audio_CreateStream(Arg_GetString(Args(argc, args, 1), 0)));
}
REAL_ROW(F_DestroyStream, Audio_DestroyStream(I(a, 0)))
REAL_ROW(F_GetRecorderCount, Audio_GetRecorderCount())
REAL_ROW(F_GetRecorderInfo, Audio_GetRecorderInfo(I(a, 0)))
REAL_ROW(F_StartRecording, Audio_StartRecording(I(a, 0)))
AUDIO_ROW(F_StopRecording) {
  SetReal(result, Audio_StopRecording(Arg_GetInt32(Args(argc, args, 1), 0)));
}

// --- sync groups ---
REAL_ROW(F_CreateSyncGroup, OggSync::Create(Arg_GetReal(a, 0) > 0))
VOID_ROW(F_DestroySyncGroup, OggSync::Destroy(I(a, 0)))
AUDIO_ROW(F_PlayInSyncGroup) {
  GUARD;
  const RValue* a = Args(argc, args, 2);
  SetReal(result, Audio_PlayInSyncGroup(I(a, 0), I(a, 1)));
}
VOID_ROW(F_StartSyncGroup, OggSync::Start(I(a, 0)))
VOID_ROW(F_StopSyncGroup, OggSync::Stop(I(a, 0)))
VOID_ROW(F_PauseSyncGroup, OggSync::Pause(I(a, 0)))
VOID_ROW(F_ResumeSyncGroup, OggSync::Resume(I(a, 0)))
REAL_ROW(F_SyncGroupGetTrackPos, OggSync::TrackPos(I(a, 0)))
REAL_ROW(F_SyncGroupIsPlaying, Audio_IsAvailable() && OggSync::IsPlaying(I(a, 0)))
VOID_ROW(F_SyncGroupDebug, {
  int32_t group = I(a, 0);
  Audio_SetDebugFlags(group == -1 ? 0 : kAudioSyncDebugPage);
  OggSync::SetDebug(group);
})

// --- retired music functions ---
#define MUSIC_ROW(name, text) \
  AUDIO_ROW(name) {           \
    (void)argc;               \
    (void)args;               \
    GUARD;                    \
    DebugConsole->Print(text); \
  }
MUSIC_ROW(F_PlayMusic, "audio_play_music :: deprecated function\n")
MUSIC_ROW(F_StopMusic, "audio_stop_music :: deprecated function\n")
MUSIC_ROW(F_PauseMusic, "audio_pause_music :: deprecated function\n")
MUSIC_ROW(F_ResumeMusic, "audio_resume_music :: deprecated function\n")
MUSIC_ROW(F_MusicGain, "audio_music_gain :: deprecated function\n")
AUDIO_ROW(F_MusicIsPlaying) {
  GUARD;
  DebugConsole->Print("audio_music_is_playing :: deprecated function\n");
  SetReal(result, 0);
}

const BuiltinListEntry kSoundRows[] = {
    {"audio_play_sound", F_PlaySound, 3},
    {"audio_play_sound_at", F_PlaySoundAt, 9},
    {"audio_play_sound_on", F_PlaySoundOn, 4},
    {"audio_stop_sound", F_StopSound, 1},
    {"audio_stop_all", F_StopAll, 0},
    {"audio_pause_sound", F_PauseSound, 1},
    {"audio_resume_sound", F_ResumeSound, 1},
    {"audio_pause_all", F_PauseAll, 0},
    {"audio_resume_all", F_ResumeAll, 0},
    {"audio_is_playing", F_IsPlaying, 1},
    {"audio_is_paused", F_IsPaused, 1},
    {"audio_exists", F_Exists, 1},
    {"audio_sound_is_playable", F_SoundIsPlayable, 1},
    {"audio_sound_gain", F_SoundGain, 3},
    {"audio_sound_get_gain", F_SoundGetGain, 1},
    {"audio_sound_pitch", F_SoundPitch, 2},
    {"audio_sound_get_pitch", F_SoundGetPitch, 1},
    {"audio_sound_length", F_SoundLength, 1},
    {"audio_sound_set_track_position", F_SoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_SoundGetTrackPosition, 1},
    {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2},
    {"audio_get_name", F_GetName, 1},
    {"audio_get_type", F_GetType, 1},
    {"audio_falloff_set_model", F_FalloffSetModel, 1},
    {"audio_channel_num", F_ChannelNum, 1},
    {"audio_system", F_System, 0},
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_debug", F_Debug, 1},
    {"MCI_command", F_MciCommand, 1},
    {"audio_emitter_create", F_EmitterCreate, 0},
    {"audio_emitter_free", F_EmitterFree, 1},
    {"audio_emitter_exists", F_EmitterExists, 1},
    {"audio_emitter_position", F_EmitterPosition, 4},
    {"audio_emitter_velocity", F_EmitterVelocity, 4},
    {"audio_emitter_falloff", F_EmitterFalloff, 4},
    {"audio_emitter_gain", F_EmitterGain, 2},
    {"audio_emitter_pitch", F_EmitterPitch, 2},
    {"audio_emitter_get_gain", F_EmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_EmitterGetPitch, 1},
    {"audio_emitter_get_x", F_EmitterGetX, 1},
    {"audio_emitter_get_y", F_EmitterGetY, 1},
    {"audio_emitter_get_z", F_EmitterGetZ, 1},
    {"audio_emitter_get_vx", F_EmitterGetVx, 1},
    {"audio_emitter_get_vy", F_EmitterGetVy, 1},
    {"audio_emitter_get_vz", F_EmitterGetVz, 1},
    {"audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2},
{"audio_listener_position", F_ListenerPosition, 3},
    {"audio_listener_set_position", F_ListenerSetPosition, 4},
    {"audio_listener_velocity", F_ListenerVelocity, 3},
    {"audio_listener_set_velocity", F_ListenerSetVelocity, 4},
    {"audio_listener_orientation", F_ListenerOrientation, 6},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
    {"audio_listener_get_data", F_ListenerGetData, 1},
    {"audio_master_gain", F_MasterGain, 1},
    {"audio_set_master_gain", F_SetMasterGain, 2},
    {"audio_get_master_gain", F_GetMasterGain, 1},
    {"audio_get_listener_count", F_GetListenerCount, 0},
    {"audio_get_listener_info", F_GetListenerInfo, 0},
    {"audio_get_listener_mask", F_GetListenerMask, 0},
    {"audio_set_listener_mask", F_SetListenerMask, 1},
    {"audio_group_load", F_GroupLoad, 1},
    {"audio_group_unload", F_GroupUnload, 1},
    {"audio_group_is_loaded", F_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_GroupLoadProgress, 1},
    {"audio_group_name", F_GroupName, 1},
    {"audio_group_stop_all", F_GroupStopAll, 1},
    {"audio_group_set_gain", F_GroupSetGain, 3},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_FreeBufferSound, 1},
    {"audio_create_play_queue", F_CreatePlayQueue, 3},
    {"audio_queue_sound", F_QueueSound, 4},
    {"audio_free_play_queue", F_FreePlayQueue, 0},
    {"audio_create_stream", F_CreateStream, 1},
    {"audio_destroy_stream", F_DestroyStream, 1},
    {"audio_get_recorder_count", F_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_GetRecorderInfo, 1},
    {"audio_start_recording", F_StartRecording, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_create_sync_group", F_CreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_DestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_PlayInSyncGroup, 4},
    {"audio_start_sync_group", F_StartSyncGroup, 1},
    {"audio_stop_sync_group", F_StopSyncGroup, 1},
    {"audio_pause_sync_group", F_PauseSyncGroup, 1},
    {"audio_resume_sync_group", F_ResumeSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_SyncGroupGetTrackPos, 1},
    {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
    {"audio_sync_group_debug", F_SyncGroupDebug, 1},
    {"audio_play_music", F_PlayMusic, 2},
    {"audio_stop_music", F_StopMusic, 0},
    {"audio_pause_music", F_PauseMusic, 0},
    {"audio_resume_music", F_ResumeMusic, 0},
    {"audio_music_gain", F_MusicGain, 2},
    {"audio_music_is_playing", F_MusicIsPlaying, 0},
};

}  // namespace

const BuiltinListEntry* Function_SoundList(int32_t* count) {
  *count = int32_t(std::size(kSoundRows));
  return kSoundRows;
}

void Function_Sound_Register() {
  Function_RegisterTable(kSoundRows);
}
