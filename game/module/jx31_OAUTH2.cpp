// The script asset jx31_OAUTH2, the OAuth2 client of the online leaderboard: for now its two
// string utilities, the split that cuts the browser's redirect request into its parameters and
// the trim of the state value the redirect brings back.
#include "runtime/utf8.h"
#include "script_kit.h"

namespace tarnwick {

using compiled::Arg;
using compiled::CallBuiltin;

namespace {

// A character code the trim removes: tab, line feed, vertical tab, form feed, carriage return
// and space. The no-break space and other Unicode spaces stay.
bool IsBlank(uint32_t code) {
  return (code > 8 && code < 14) || code == 32;
}

// A count held as a script value, as a whole number of passes (none for 0 or less).
int32_t Passes(const RValue& count) {
  const double d = count.Kind() == VALUE_REAL ? count.real : RValue_ToReal(count);
  if (!(d > 0)) return 0;
  return d >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(d);
}

}  // namespace

// qorvel_string_parse(text, separator, skip_empty): a new ds_list of the pieces of text between
// occurrences of separator, in order. A separator at the very end adds no empty piece; with
// skip_empty true the empty pieces in front of a separator are left out. The caller owns the
// list. A text without the separator is stored as given (a number stays a number).
RValue* tkl_Script_qorvel_string_parse(CInstance* self, CInstance* other, RValue* result,
                                       int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_qorvel_string_parse", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_qorvel_string_parse);
  RValue ignored;
  frame.Line(3);
  RValue text = Arg(argc, args, 0);
  const RValue& separator = Arg(argc, args, 1);
  const RValue& skipEmpty = Arg(argc, args, 2);
  frame.Line(5);
  RValue list;
  CallBuiltin(self, other, list, SLOT_FN_ds_list_create);
  frame.Line(6);
  RValue separatorLength;
  CallBuiltin(self, other, separatorLength, SLOT_FN_string_length, separator);
  for (;;) {
    frame.Line(8);
    RValue length;
    CallBuiltin(self, other, length, SLOT_FN_string_length, text);
    if (length == 0) break;
    frame.Line(9);
    RValue position;
    CallBuiltin(self, other, position, SLOT_FN_string_pos, separator, text);
    frame.Line(10);
    if (RValue_ToBool(position)) {
      frame.Line(11);
      if (!(position == 1 && RValue_ToBool(skipEmpty))) {
        frame.Line(12);
        RValue piece;
        CallBuiltin(self, other, piece, SLOT_FN_string_copy, text, kit::kOne, position - 1);
        CallBuiltin(self, other, ignored, SLOT_FN_ds_list_add, list, piece);
      }
      frame.Line(14);
      RValue rest;
      CallBuiltin(self, other, rest, SLOT_FN_string_copy, text, position + separatorLength, length);
      text = rest;
    } else {
      frame.Line(16);
      CallBuiltin(self, other, ignored, SLOT_FN_ds_list_add, list, text);
      frame.Line(17);
      text = RValue_String("");
    }
  }
  frame.Line(21);
  *result = list;
  return result;
}

// qorvel_string_trim(text): text without the blanks at either end, always a new string.
RValue* tkl_Script_qorvel_string_trim(CInstance* self, CInstance* other, RValue* result,
                                      int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_qorvel_string_trim", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_qorvel_string_trim);
  frame.Line(3);
  const RValue& text = Arg(argc, args, 0);
  RValue left = RValue_Real(1);
  RValue right;
  CallBuiltin(self, other, right, SLOT_FN_string_length, text);
  // The code of the character at a position, as `ord` reads it.
  auto codeAt = [&](const RValue& position) {
    RValue character;
    CallBuiltin(self, other, character, SLOT_FN_string_char_at, text, position);
    return Utf8_FirstCodepoint(character.Kind() == VALUE_STRING ? RValue_StringOrEmpty(character)
                                                                : "");
  };
  frame.Line(6);
  for (int32_t i = 0, n = Passes(right); i < n; ++i) {
    if (!IsBlank(codeAt(left))) break;
    left += 1;
  }
  frame.Line(10);
  for (int32_t i = 0, n = Passes(right - left); i < n; ++i) {
    if (!IsBlank(codeAt(right))) break;
    right -= RValue_Real(1);
  }
  frame.Line(14);
  CallBuiltin(self, other, *result, SLOT_FN_string_copy, text, left, (right - left) + 1);
  return result;
}

}  // namespace tarnwick
