// obj_options, the options screen: five items (window scale, full screen, music and effects
// volume, the controls pages), every change in force at once, the keyboard rebinding sequence,
// and the settings file written when the screen is left. Its Draw GUI paints the list or the
// prompt of the controls pages over a black backdrop.
#include "front_end.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

constexpr int32_t kSpriteFill = 0;
constexpr int32_t kSpriteVolumeBar = 10;
constexpr int32_t kSpriteOptionBox = 47;
constexpr int32_t kLargestScale = 8;
// keyboard_key below this names no key that can be bound: 0 is no key, 1 any key, and the
// mouse buttons and Cancel sit below Backspace (8).
constexpr int32_t kFirstBindableKey = 8;

using kit::True;

RValue Chr(CInstance* self, const RValue& code) {
  RValue character;
  compiled::CallBuiltin(self, self, character, SLOT_FN_chr, code);
  return character;
}

// chr(global.key_input[entry]).
RValue KeyText(CInstance* self, int32_t entry) {
  return Chr(self, kit::GlobalElement(VAR_key_input, entry));
}

// One page of the rebinding sequence: its prompt, the `key_input` entry it sets and the entries
// a key it takes must differ from (those the earlier pages set).
struct RebindPage {
  const char* prompt;
  int32_t entry;
  int32_t refused[6];
  int32_t refusedCount;
};
constexpr RebindPage kRebindPages[7] = {
    {"Press the key you would like to rebind jump,select to\ncurrent key set to ", 0, {}, 0},
    {"Press the key you would like to rebind Attack,Back too\ncurrent key set to ", 1, {0}, 1},
    {"Press the key you would like to rebind Dash too\ncurrent key set to ", 5, {0, 1}, 2},
    {"Press the key you would like to rebind UP too\ncurrent key set to ", 6, {0, 1, 5}, 3},
    {"Press the key you would like to rebind LEFT too\ncurrent key set to ", 8, {0, 1, 5, 6}, 4},
    {"Press the key you would like to rebind RIGHT too\ncurrent key set to ", 9, {0, 1, 5, 6, 8},
     5},
    {"Press the key you would like to rebind DOWN too\ncurrent key set to ", 7,
     {0, 1, 5, 6, 8, 9}, 6},
};
// The entries that restoring the defaults writes back (2, 3 and 4 keep their values).
constexpr int32_t kRestoredEntries[] = {0, 1, 5, 6, 7, 8, 9, 10, 11};

// The list's items: step a setting left or right.
void StepItems(CInstance* self, CInstance* other, const RValue& largest) {
  RValue ignored;
  const RValue select = kit::Own(self, VAR_select);
  if (select == 0) {
    if (True(self, VAR_key_leftp) && kit::Greater(compiled::GetGlobal(VAR_screen_size), kit::kOne)) {
      compiled::SetGlobal(VAR_screen_size, compiled::GetGlobal(VAR_screen_size) - 1);
      kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
    }
    if (True(self, VAR_key_rightp) && compiled::GetGlobal(VAR_screen_size) < largest) {
      compiled::SetGlobal(VAR_screen_size, compiled::GetGlobal(VAR_screen_size) + 1);
      kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
    }
  }
  if (select == 1) {
    if (True(self, VAR_key_leftp) && compiled::GetGlobal(VAR_full_screen) == 1) {
      compiled::SetGlobal(VAR_full_screen, kit::kZero);
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_window_set_fullscreen,
                            compiled::Bool(false));
      kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
    }
    if (True(self, VAR_key_rightp) && compiled::GetGlobal(VAR_full_screen) == 0) {
      compiled::SetGlobal(VAR_full_screen, kit::kOne);
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_window_set_fullscreen,
                            compiled::Bool(true));
      kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
    }
  }
  // The volumes move by 0.01 a step while the key is held, from 0 to 1; the effects volume
  // sounds each step.
  const struct {
    int32_t item, variable, group;
    bool sounds;
  } volumes[] = {{2, VAR_vol_bgm, front_end::kGroupMusic, false},
                 {3, VAR_vol_sfx, front_end::kGroupEffects, true}};
  for (const auto& v : volumes) {
    if (!(select == v.item)) continue;
    for (const int32_t direction : {-1, 1}) {
      const bool held = True(self, direction < 0 ? VAR_key_left : VAR_key_right);
      const RValue& volume = compiled::GetGlobal(v.variable);
      if (!held || !(direction < 0 ? kit::Greater(volume, kit::kZero) : volume < 1)) continue;
      // Steps of 0.01 gather rounding error: the last one toward an end lands a hair past it or
      // short of it, which a gain and the settings file would keep ("-0.000000"). A step that
      // reaches an end (within the comparison's epsilon) ends on it exactly.
      RValue stepped = volume + direction * 0.01;
      if (kit::LessEq(stepped, kit::kZero)) stepped = kit::kZero;
      if (!(stepped < 1)) stepped = kit::kOne;
      compiled::SetGlobal(v.variable, stepped);
      compiled::CallBuiltin(self, other, ignored, SLOT_FN_audio_group_set_gain,
                            compiled::Real(v.group), compiled::GetGlobal(v.variable), kit::kZero);
      if (v.sounds) kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
    }
  }
  if (select == 4) {
    if (True(self, VAR_key_ap)) {
      compiled::Set(self, VAR_o_show, kit::kOne);
      kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
    }
    compiled::Set(self, VAR_frame, kit::kZero);
    compiled::Set(self, VAR_key_ap, kit::kZero);
  }
}

// The controls pages: the entry page, then the rebinding sequence and its summary. Each page is
// its own test of `frame`, so a step that moves on also shows the next page's prompt.
void StepControls(CInstance* self, CInstance*) {
  // The bindings and the held key as they stand at the start of the step.
  const RValue keys = compiled::GetGlobal(VAR_key_input);
  const RValue held = compiled::GetBuiltin(self, SLOT_BV_keyboard_key);
  if (kit::Own(self, VAR_frame) == 0) {
    if (compiled::GetGlobal(VAR_control_type) == 0) {
      compiled::Set(self, VAR_text,
                    compiled::String("Press ") + KeyText(self, 0) +
                        compiled::String(" to start rebind.\nPress ") + KeyText(self, 1) +
                        compiled::String(" to return to the previous screen."));
      if (True(self, VAR_key_bp)) {
        compiled::Set(self, VAR_o_show, kit::kZero);
        compiled::Set(self, VAR_key_bp, kit::kZero);
        kit::PlaySound(self, front_end::kSoundBack, front_end::kMenuSoundPriority);
      }
      if (True(self, VAR_key_ap)) {
        compiled::Set(self, VAR_frame, kit::kOne);
        compiled::Set(self, VAR_key_ap, kit::kZero);
        kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
      }
      compiled::Set(self, VAR_key_any, kit::kZero);
    } else {
      compiled::Set(self, VAR_text,
                    compiled::String("GamePad can not be rebound.\nPress A to Leave."));
      if (True(self, VAR_key_ap)) {
        compiled::Set(self, VAR_o_show, kit::kZero);
        compiled::Set(self, VAR_key_ap, kit::kZero);
        kit::PlaySound(self, front_end::kSoundBack, front_end::kMenuSoundPriority);
      }
    }
  }
  for (int32_t page = 1; page <= 7; ++page) {
    if (!(kit::Own(self, VAR_frame) == page)) continue;
    const RebindPage& p = kRebindPages[page - 1];
    compiled::Set(self, VAR_text, compiled::String(p.prompt) + KeyText(self, p.entry));
    // A key is taken in the step it goes down, when it is still held (keyboard_key names it)
    // and no earlier page of the sequence took it.
    if (!True(self, VAR_key_any) || held < kFirstBindableKey) continue;
    bool refused = false;
    for (int32_t r = 0; r < p.refusedCount && !refused; ++r) {
      RValue snapshot = keys;
      const RValue* taken = RValue_Index(snapshot, p.refused[r]);
      refused = taken != nullptr && held == *taken;
    }
    if (refused) continue;
    compiled::Set(self, VAR_key_any, kit::kZero);
    kit::SetGlobalElement(VAR_key_input, p.entry, held);
    compiled::Set(self, VAR_frame, kit::Own(self, VAR_frame) + 1);
    kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
  }
  if (kit::Own(self, VAR_frame) == 8) {
    RValue summary = compiled::String("All inputs rebinded.\nJump - ") + KeyText(self, 0);
    const struct {
      const char* label;
      int32_t entry;
    } lines[] = {{"\nAttack - ", 1}, {"\nDash - ", 5},  {"\nup - ", 6},
                 {"\nLeft - ", 8},   {"\nRight - ", 9}, {"\nDown - ", 7},
                 {"\nPress ", 0},    {" to confirm changes. Press ", 1}};
    for (const auto& l : lines)
      summary = summary + compiled::String(l.label) + KeyText(self, l.entry);
    summary = summary + compiled::String(" to restore default.");
    compiled::Set(self, VAR_text, summary);
    if (True(self, VAR_key_ap)) {
      compiled::Set(self, VAR_key_ap, kit::kZero);
      compiled::Set(self, VAR_o_show, kit::kZero);
      compiled::Set(self, VAR_frame, kit::kZero);
      kit::PlaySound(self, front_end::kSoundConfirm, front_end::kMenuSoundPriority);
    }
    if (True(self, VAR_key_bp)) {
      compiled::Set(self, VAR_key_bp, kit::kZero);
      compiled::Set(self, VAR_o_show, kit::kZero);
      compiled::Set(self, VAR_frame, kit::kZero);
      kit::PlaySound(self, front_end::kSoundBack, front_end::kMenuSoundPriority);
      for (const int32_t entry : kRestoredEntries)
        kit::SetGlobalElement(VAR_key_input, entry, compiled::Real(front_end::kDefaultKeys[entry]));
    }
  }
}

}  // namespace

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_options)

RValue* tkl_Object_obj_options_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                        RValue**) {
  compiled::Frame frame("tkl_Object_obj_options_Create_0", self, result);
  frame.Line(1);
  compiled::Set(self, VAR_center_x, compiled::Real(320));
  frame.Line(2);
  compiled::Set(self, VAR_center_y, compiled::Real(180));
  frame.Line(3);
  compiled::Set(self, VAR_select, kit::kZero);
  frame.Line(4);
  compiled::Set(self, VAR_o_show, kit::kZero);
  frame.Line(5);
  compiled::Set(self, VAR_frame, kit::kZero);
  frame.Line(6);
  compiled::Set(self, VAR_text, compiled::String("Test Text"));
  return result;
}

RValue* tkl_Object_obj_options_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_options_Step_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_key_control, self, other, ignored, kit::kZero);
  frame.Line(3);
  if (True(self, VAR_key_bp) && !True(self, VAR_o_show)) {
    // Leaving the list closes the screen; its Destroy event writes the settings file at once.
    frame.Line(4);
    const RValue id = compiled::GetBuiltin(self, SLOT_BV_id);
    compiled::CallBuiltin(self, other, ignored, SLOT_FN_instance_destroy, id);
    frame.Line(5);
    kit::PlaySound(self, front_end::kSoundBack, front_end::kMenuSoundPriority);
  }
  frame.Line(8);
  if (True(self, VAR_key_upp)) {
    compiled::Set(self, VAR_select, kit::Own(self, VAR_select) - 1);
    kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
  }
  frame.Line(9);
  if (True(self, VAR_key_downp)) {
    compiled::Set(self, VAR_select, kit::Own(self, VAR_select) + 1);
    kit::PlaySound(self, front_end::kSoundCursor, front_end::kMenuSoundPriority);
  }
  frame.Line(10);
  RValue select;
  compiled::CallCompiled(tkl_Script_wrap, self, other, select, kit::Own(self, VAR_select),
                         kit::kZero, compiled::Real(4));
  compiled::Set(self, VAR_select, select);
  frame.Line(12);
  // The largest scale: the largest whole m whose window of 360 m rows fits on the display's
  // height, at least 1 and at most 8 (the count stops there, which gives the same bound for any
  // taller display).
  RValue height;
  compiled::CallBuiltin(self, other, height, SLOT_FN_display_get_height);
  RValue count = kit::kOne;
  while (count < kLargestScale && !(height < (count + 1) * 360))
    count = count + 1;
  RValue largest;
  compiled::CallBuiltin(self, other, largest, SLOT_FN_min, count,
                        compiled::Real(kLargestScale));
  frame.Line(16);
  if (kit::Own(self, VAR_o_show) == 0)
    StepItems(self, other, largest);
  else
    StepControls(self, other);
  return result;
}

// Leaving the screen saves the settings.
RValue* tkl_Object_obj_options_Destroy_0(CInstance* self, CInstance* other, RValue* result,
                                         int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_options_Destroy_0", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_s_save_data, self, other, ignored);
  return result;
}

RValue* tkl_Object_obj_options_Draw_64(CInstance* self, CInstance* other, RValue* result,
                                       int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_options_Draw_64", self, result);
  RValue temp;
  const RValue centerX = kit::Own(self, VAR_center_x);
  frame.Line(4);
  RValue boxHeight;
  compiled::CallBuiltin(self, other, boxHeight, SLOT_FN_sprite_get_height,
                        compiled::Real(kSpriteOptionBox));
  frame.Line(5);
  compiled::Draw_SpriteExt(self, kSpriteFill, 0, 0, 0, 650, 370, 0, 0, 1);
  frame.Line(6);
  kit::UseGlobalFont();
  // Row k's y: base + (8 + box height) * k.
  auto rowY = [&](double base, const RValue& k) { return compiled::Real(base) + (8 + boxHeight) * k; };
  frame.Line(7);
  if (True(self, VAR_o_show)) {
    frame.Line(71);
    compiled::Draw_SetHAlign(1);
    frame.Line(72);
    const RValue text = kit::Own(self, VAR_text);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_string_height, text);
    const RValue top = kit::Own(self, VAR_center_y) - temp / 2.0;
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, centerX, top, text);
    frame.Line(73);
    compiled::Draw_SetHAlign(0);
  } else {
    RValue row = kit::kZero;
    for (int32_t k = 0; k < 5; ++k) {
      frame.Line(11);
      int32_t box = 1;
      frame.Line(12);
      if (kit::Own(self, VAR_select) == row) box = 0;
      frame.Line(13);
      compiled::Draw_Sprite(self, kSpriteOptionBox, box, static_cast<float>(RValue_ToReal(centerX)),
                            static_cast<float>(RValue_ToReal(rowY(32, row))));
      frame.Line(14);
      row += 1;
    }
    frame.Line(16);
    kit::UseGlobalFont();
    compiled::Draw_SetHAlign(1);
    const RValue labelX = centerX - centerX / 2.0;
    const char* labels[] = {"Screen Size:", "Full Screen:", "BGM Volume:", "SFX Volume:"};
    for (int32_t k = 0; k < 4; ++k) {
      frame.Line(21 + k);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, labelX,
                            rowY(28, compiled::Real(k)), compiled::String(labels[k]));
    }
    frame.Line(25);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, centerX,
                          rowY(28, compiled::Real(4)), compiled::String("Edit Controls"));
    frame.Line(26);
    compiled::Draw_SetHAlign(0);
    kit::UseGlobalFont();
    compiled::Draw_SetHAlign(1);
    frame.Line(31);
    const RValue valueX = centerX + centerX / 2.5;
    const RValue& scale = compiled::GetGlobal(VAR_screen_size);
    RValue scaleText, widthText, heightText;
    compiled::CallBuiltin(self, other, scaleText, SLOT_FN_string, scale);
    compiled::CallBuiltin(self, other, widthText, SLOT_FN_string, 640 * scale);
    compiled::CallBuiltin(self, other, heightText, SLOT_FN_string, 360 * scale);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, valueX,
                          rowY(28, compiled::Real(0)),
                          scaleText + compiled::String("x") + compiled::String(" ") + widthText +
                              compiled::String(" by ") + heightText);
    frame.Line(33);
    const bool full = RValue_ToBool(compiled::GetGlobal(VAR_full_screen));
    frame.Line(35);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, valueX,
                          rowY(28, compiled::Real(1)), compiled::String(full ? "ON" : "OFF"));
    frame.Line(37);
    compiled::CallBuiltin(self, other, temp, SLOT_FN_sprite_get_width,
                          compiled::Real(kSpriteVolumeBar));
    const RValue halfBar = temp / 2.0;
    const RValue barX = centerX + centerX / 2.6 - halfBar;
    const float barLeft = static_cast<float>(RValue_ToReal(barX));
    frame.Line(39);
    compiled::Draw_Sprite(self, kSpriteVolumeBar, 0, barLeft,
                          static_cast<float>(RValue_ToReal(rowY(28, compiled::Real(2)))));
    frame.Line(40);
    compiled::Draw_Sprite(self, kSpriteVolumeBar, 0, barLeft,
                          static_cast<float>(RValue_ToReal(rowY(28, compiled::Real(3)))));
    const struct {
      int32_t fillLine, textLine, variable, row;
    } bars[] = {{42, 46, VAR_vol_bgm, 2}, {44, 48, VAR_vol_sfx, 3}};
    for (const auto& b : bars) {
      frame.Line(b.fillLine);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_sprite_get_width,
                            compiled::Real(kSpriteVolumeBar));
      const RValue fill = temp * compiled::GetGlobal(b.variable);
      compiled::Draw_SpritePart(self, kSpriteVolumeBar, 1, 0, 0,
                                static_cast<float>(RValue_ToReal(fill)), 15, barLeft,
                                static_cast<float>(RValue_ToReal(rowY(28, compiled::Real(b.row)))));
    }
    // Each percentage starts where a centred one would be centred, 4.9 px past its bar's end:
    // centred there, any number wider than 10 px would cover the end of the bar.
    compiled::Draw_SetHAlign(0);
    for (const auto& b : bars) {
      frame.Line(b.textLine);
      RValue percent;
      compiled::CallBuiltin(self, other, percent, SLOT_FN_round,
                            compiled::GetGlobal(b.variable) * 100);
      compiled::CallBuiltin(self, other, percent, SLOT_FN_string, percent);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, valueX + halfBar,
                            rowY(28, compiled::Real(b.row)), percent);
    }
    frame.Line(57);
    if (compiled::GetGlobal(VAR_control_type) == 0) {
      frame.Line(60);
      const RValue select = KeyText(self, 0);
      const RValue close = KeyText(self, 1);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(64),
                            compiled::Real(300),
                            compiled::String("Select with ") + select +
                                compiled::String("\nClose options with ") + close);
    } else {
      frame.Line(64);
      compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(64),
                            compiled::Real(300),
                            compiled::String("Select with A button\nClose options with B button"));
    }
  }
  frame.Line(77);
  kit::UseGlobalFont();
  return result;
}

}  // namespace tarnwick
