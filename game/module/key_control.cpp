// The script asset key_control: the game's input mapping. Every object that reacts to the
// player's input calls it at the start of its event; it folds the keyboard (through the twelve
// rebindable codes of the global key_input) and the first gamepad into held, pressed and released
// flags on the calling instance, and keeps the global control_type on the device used last. The
// asset's top-level code binds the function to its global.
#include <cmath>

#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::Arg;
using compiled::CallBuiltin;

// The gamepad constants the mapping reads.
constexpr double kFace1 = 32769, kFace2 = 32770, kFace3 = 32771, kFace4 = 32772;
constexpr double kShoulderL = 32773, kShoulderR = 32774, kShoulderLB = 32775,
                 kShoulderRB = 32776;
constexpr double kSelect = 32777, kStart = 32778;
constexpr double kPadUp = 32781, kPadDown = 32782, kPadLeft = 32783, kPadRight = 32784;
constexpr double kAxisLH = 32785, kAxisLV = 32786;

// The logical keys in the order of key_input's entries.
enum Key { kA, kB, kX, kY, kL, kR, kUp, kDown, kLeft, kRight, kStartKey, kSelectKey, kKeys };

// One form of a logical key on one device: 1 when set.
struct Flags {
  bool up = false, upp = false, left = false, right = false, leftp = false, rightp = false,
       down = false, downp = false, downr = false;
  bool a = false, ap = false, ar = false, b = false, bp = false, br = false;
  bool x = false, xp = false, xr = false, y = false, yp = false, yr = false;
  bool r = false, rp = false, rr = false, l = false, lp = false, lr = false;
  bool start = false, select = false;
};

bool Truth(const RValue& v) {
  return RValue_ToBool(v);
}

class Sampler {
 public:
  Sampler(CInstance* self, CInstance* other) : self_(self), other_(other) {}

  bool Keyboard(const NameSlot& slot, const RValue& code) {
    RValue out;
    CallBuiltin(self_, other_, out, slot, code);
    return Truth(out);
  }
  bool Button(const NameSlot& slot, const RValue& device, double button) {
    RValue out;
    CallBuiltin(self_, other_, out, slot, device, RValue_Real(button));
    return Truth(out);
  }
  RValue Axis(const RValue& device, double axis) {
    RValue out;
    CallBuiltin(self_, other_, out, SLOT_FN_gamepad_axis_value, device, RValue_Real(axis));
    return out;
  }

 private:
  CInstance* self_;
  CInstance* other_;
};

// The stick's pressed edge from a hold counter: the first call of a hold, then every third call
// from the 60th on.
bool StickPress(const RValue& counter) {
  if (counter == 1) return true;
  if (!(counter >= 60)) return false;
  const double remainder = std::fmod(RValue_ToReal(counter), 3.0);
  return std::fabs(remainder) <= Math_GetEpsilon();
}

}  // namespace

// key_control(device): the calling instance's key flags for this step, from the keyboard and
// gamepad `device`; the result is undefined.
RValue* tkl_Script_key_control(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                               RValue** args) {
  compiled::Frame frame("tkl_Script_key_control", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_key_control);
  Sampler sample(self, other);
  RValue temp;

  frame.Line(4);
  {
    const RValue id = compiled::GetBuiltin(self, SLOT_BV_id);
    CallBuiltin(self, other, temp, SLOT_FN_variable_instance_exists, id,
                compiled::String("gptriggervar"));
  }
  if (!Truth(temp)) {
    frame.Line(5);
    compiled::Set(self, VAR_gptriggervar, kit::kZero);
  }

  // The codes are read once, in this order; a missing entry or a key_input that is no array
  // raises the indexing error.
  RValue codes[kKeys];
  {
    static constexpr struct {
      int32_t line, index;
    } kReads[kKeys] = {{8, kA},         {9, kB},        {10, kX},     {11, kY},
                       {12, kL},        {13, kR},       {14, kSelectKey}, {15, kStartKey},
                       {16, kUp},       {17, kLeft},    {18, kRight}, {19, kDown}};
    KZObjectBase* global = Variable_GetGlobalObject();
    for (const auto& read : kReads) {
      frame.Line(read.line);
      RValue keys = *global->FindOrCreateVariable(VAR_key_input);
      RValue* element = RValue_Index(keys, read.index);
      if (element != nullptr) codes[read.index] = *element;
    }
  }

  frame.Line(22);
  if (!(kit::Own(self, VAR_gptriggervar) == 1)) {
    frame.Line(24);
    compiled::Set(self, VAR_gptriggervar, kit::kOne);
    for (int32_t variable : {VAR_g_axix_upp, VAR_g_axix_downp, VAR_g_axix_rightp,
                             VAR_g_axix_leftp, VAR_g_axix_lt, VAR_g_axix_rt})
      compiled::Set(self, variable, kit::kZero);
  }
  frame.Line(32);
  compiled::Set(self, VAR_dvc, Arg(argc, args, 0));
  frame.Line(33);
  compiled::Set(self, VAR_dzone, RValue_Real(0.3));

  // Keyboard: every form of every logical key through its own code.
  Flags kb;
  frame.Line(40);
  kb.a = sample.Keyboard(SLOT_FN_keyboard_check, codes[kA]);
  kb.ap = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kA]);
  kb.ar = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kA]);
  frame.Line(43);
  kb.b = sample.Keyboard(SLOT_FN_keyboard_check, codes[kB]);
  kb.bp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kB]);
  kb.br = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kB]);
  frame.Line(46);
  kb.x = sample.Keyboard(SLOT_FN_keyboard_check, codes[kX]);
  kb.xp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kX]);
  kb.xr = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kX]);
  frame.Line(49);
  kb.y = sample.Keyboard(SLOT_FN_keyboard_check, codes[kY]);
  kb.yp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kY]);
  kb.yr = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kY]);
  frame.Line(52);
  kb.l = sample.Keyboard(SLOT_FN_keyboard_check, codes[kL]);
  kb.lp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kL]);
  kb.lr = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kL]);
  frame.Line(55);
  kb.r = sample.Keyboard(SLOT_FN_keyboard_check, codes[kR]);
  kb.rp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kR]);
  kb.rr = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kR]);
  frame.Line(58);
  kb.up = sample.Keyboard(SLOT_FN_keyboard_check, codes[kUp]);
  kb.upp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kUp]);
  frame.Line(60);
  kb.down = sample.Keyboard(SLOT_FN_keyboard_check, codes[kDown]);
  kb.downp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kDown]);
  kb.downr = sample.Keyboard(SLOT_FN_keyboard_check_released, codes[kDown]);
  frame.Line(63);
  kb.left = sample.Keyboard(SLOT_FN_keyboard_check, codes[kLeft]);
  kb.leftp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kLeft]);
  frame.Line(65);
  kb.right = sample.Keyboard(SLOT_FN_keyboard_check, codes[kRight]);
  kb.rightp = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kRight]);
  frame.Line(67);
  kb.start = sample.Keyboard(SLOT_FN_keyboard_check_pressed, codes[kStartKey]);
  kb.select = sample.Keyboard(SLOT_FN_keyboard_check, codes[kSelectKey]);

  // Gamepad: nothing while it is not connected (the hold counters keep their values).
  Flags pad;
  frame.Line(72);
  const RValue device = kit::Own(self, VAR_dvc);
  CallBuiltin(self, other, temp, SLOT_FN_gamepad_is_connected, device);
  if (Truth(temp)) {
    const RValue& dzone = kit::Own(self, VAR_dzone);
    const RValue pushNegative = dzone * -3.0;
    const RValue pushPositive = dzone * 3.0;
    // The hold counters: +1 while the stick is past three dead zones that way, else 0.
    const struct {
      int32_t line, variable;
      double axis;
      bool negative;
    } counters[] = {{74, VAR_g_axix_upp, kAxisLV, true},
                    {75, VAR_g_axix_leftp, kAxisLH, true},
                    {76, VAR_g_axix_downp, kAxisLV, false},
                    {77, VAR_g_axix_rightp, kAxisLH, false}};
    for (const auto& c : counters) {
      frame.Line(c.line);
      const RValue value = sample.Axis(device, c.axis);
      const bool pushed = c.negative ? value < pushNegative : kit::Greater(value, pushPositive);
      compiled::Set(self, c.variable, pushed ? kit::Own(self, c.variable) + 1 : kit::kZero);
    }
    const RValue dzoneNegative = dzone * -1.0;
    frame.Line(80);
    pad.up = sample.Button(SLOT_FN_gamepad_button_check, device, kPadUp) ||
             sample.Axis(device, kAxisLV) < dzone * -2.0;
    frame.Line(81);
    pad.upp = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, kPadUp) ||
              StickPress(kit::Own(self, VAR_g_axix_upp));
    frame.Line(82);
    pad.left = sample.Button(SLOT_FN_gamepad_button_check, device, kPadLeft) ||
               sample.Axis(device, kAxisLH) < dzoneNegative;
    frame.Line(83);
    pad.right = sample.Button(SLOT_FN_gamepad_button_check, device, kPadRight) ||
                kit::Greater(sample.Axis(device, kAxisLH), dzone);
    frame.Line(84);
    pad.leftp = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, kPadLeft) ||
                StickPress(kit::Own(self, VAR_g_axix_leftp));
    frame.Line(85);
    pad.rightp = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, kPadRight) ||
                 StickPress(kit::Own(self, VAR_g_axix_rightp));
    frame.Line(86);
    pad.down = sample.Button(SLOT_FN_gamepad_button_check, device, kPadDown) ||
               kit::Greater(sample.Axis(device, kAxisLV), dzone * 2.5);
    frame.Line(87);
    pad.downp = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, kPadDown) ||
                StickPress(kit::Own(self, VAR_g_axix_downp));
    frame.Line(88);
    if (sample.Button(SLOT_FN_gamepad_button_check_released, device, kPadDown)) pad.downr = true;
    // Face buttons: held, pressed and released of each.
    const struct {
      int32_t line;
      double button;
      bool *held, *pressed, *released;
    } faces[] = {{90, kFace1, &pad.a, &pad.ap, &pad.ar},
                 {93, kFace2, &pad.b, &pad.bp, &pad.br},
                 {96, kFace3, &pad.x, &pad.xp, &pad.xr},
                 {99, kFace4, &pad.y, &pad.yp, &pad.yr}};
    for (const auto& f : faces) {
      frame.Line(f.line);
      *f.pressed = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, f.button);
      *f.held = sample.Button(SLOT_FN_gamepad_button_check, device, f.button);
      *f.released = sample.Button(SLOT_FN_gamepad_button_check_released, device, f.button);
    }
    // Shoulders: each side's button or trigger.
    const struct {
      int32_t line;
      double first, second;
      bool *held, *pressed, *released;
    } shoulders[] = {{103, kShoulderR, kShoulderRB, &pad.r, &pad.rp, &pad.rr},
                     {106, kShoulderL, kShoulderLB, &pad.l, &pad.lp, &pad.lr}};
    for (const auto& s : shoulders) {
      frame.Line(s.line);
      *s.held = sample.Button(SLOT_FN_gamepad_button_check, device, s.first) ||
                sample.Button(SLOT_FN_gamepad_button_check, device, s.second);
      *s.pressed = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, s.first) ||
                   sample.Button(SLOT_FN_gamepad_button_check_pressed, device, s.second);
      *s.released = sample.Button(SLOT_FN_gamepad_button_check_released, device, s.first) ||
                    sample.Button(SLOT_FN_gamepad_button_check_released, device, s.second);
    }
    frame.Line(109);
    pad.start = sample.Button(SLOT_FN_gamepad_button_check_pressed, device, kStart);
    frame.Line(110);
    pad.select = sample.Button(SLOT_FN_gamepad_button_check, device, kSelect);
  }

  // The device used last: the keyboard unless the pad was used too in this call.
  const bool kbSwitch = kb.up || kb.upp || kb.left || kb.right || kb.rightp || kb.leftp ||
                        kb.down || kb.downp || kb.a || kb.ap || kb.ar || kb.b || kb.bp || kb.br ||
                        kb.x || kb.xp || kb.xr || kb.y || kb.yp || kb.yr || kb.r || kb.rp ||
                        kb.rr || kb.start;
  const bool padAny = pad.up || pad.upp || pad.left || pad.right || pad.rightp || pad.leftp ||
                      pad.down || pad.downp || pad.a || pad.ap || pad.ar || pad.b || pad.bp ||
                      pad.br || pad.x || pad.xp || pad.xr || pad.y || pad.yp || pad.yr || pad.r ||
                      pad.rp || pad.rr || pad.l || pad.lp || pad.lr || pad.start;
  frame.Line(115);
  CallBuiltin(self, other, temp, SLOT_FN_variable_global_exists, compiled::String("control_type"));
  if (Truth(temp)) {
    frame.Line(117);
    if (!(compiled::GetGlobal(VAR_control_type) == 0) && kbSwitch) {
      frame.Line(118);
      compiled::SetGlobal(VAR_control_type, kit::kZero);
    }
    frame.Line(120);
    if (!(compiled::GetGlobal(VAR_control_type) == 1) && padAny) {
      frame.Line(121);
      compiled::SetGlobal(VAR_control_type, kit::kOne);
    }
  }

  // The outputs: keyboard or pad of the same form; b also follows the pad's x.
  const struct {
    int32_t variable;
    bool value;
  } outputs[] = {
      {VAR_key_up, kb.up || pad.up},           {VAR_key_upp, kb.upp || pad.upp},
      {VAR_key_left, kb.left || pad.left},     {VAR_key_right, kb.right || pad.right},
      {VAR_key_leftp, kb.leftp || pad.leftp},  {VAR_key_rightp, kb.rightp || pad.rightp},
      {VAR_key_down, kb.down || pad.down},     {VAR_key_downp, kb.downp || pad.downp},
      {VAR_key_downr, kb.downr || pad.downr},  {VAR_key_ap, kb.ap || pad.ap},
      {VAR_key_a, kb.a || pad.a},              {VAR_key_ar, kb.ar || pad.ar},
      {VAR_key_b, kb.b || pad.b || pad.x},     {VAR_key_bp, kb.bp || pad.bp || pad.xp},
      {VAR_key_br, kb.br || pad.br || pad.xr}, {VAR_key_x, kb.x || pad.x},
      {VAR_key_xp, kb.xp || pad.xp},           {VAR_key_xr, kb.xr || pad.xr},
      {VAR_key_y, kb.y || pad.y},              {VAR_key_yp, kb.yp || pad.yp},
      {VAR_key_yr, kb.yr || pad.yr},           {VAR_key_r, kb.r || pad.r},
      {VAR_key_rp, kb.rp || pad.rp},           {VAR_key_rr, kb.rr || pad.rr},
      {VAR_key_l, kb.l || pad.l},              {VAR_key_lp, kb.lp || pad.lp},
      {VAR_key_lr, kb.lr || pad.lr},           {VAR_key_start, kb.start || pad.start},
      {VAR_key_select, kb.select || pad.select},
  };
  frame.Line(125);
  for (const auto& o : outputs)
    compiled::Set(self, o.variable, o.value ? kit::kOne : kit::kZero);
  frame.Line(156);
  compiled::Set(self, VAR_key_any,
                sample.Keyboard(SLOT_FN_keyboard_check_pressed, kit::kOne) ? kit::kOne
                                                                           : kit::kZero);
  frame.Line(158);
  compiled::Set(self, VAR_key_pad, padAny ? kit::kOne : kit::kZero);
  return result;
}

// The asset's top-level code: the function's method value in the global of its name.
RValue* tkl_GlobalScript_key_control(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_GlobalScript_key_control", self, result);
  frame.Line(1);
  kit::BindGlobal(self, VAR_key_control, tkl_Script_key_control);
  return result;
}

}  // namespace tarnwick
