// What the front end's prompt screens share: the names of the accept and back keys, the text
// shown while the browser is out, and the centred text they draw.
#include "front_end.h"

#include <string_view>

#include "front_end_texts.h"
#include "script_kit.h"

namespace tarnwick::front_end {

RValue KeyName(CInstance* self, CInstance* other, int32_t entry) {
  RValue name;
  compiled::CallBuiltin(self, other, name, SLOT_FN_chr, kit::GlobalElement(VAR_key_input, entry));
  if (std::string_view(RValue_StringOrEmpty(name)) == " ") name = compiled::String(texts::kSpace);
  return name;
}

RValue WaitingText(const RValue& back) {
  RValue text = compiled::String(texts::kWaiting);
  text += back;
  text += texts::kWaitingBack;
  return text;
}

void DrawCentredText(CInstance* self, CInstance* other, const RValue& text) {
  RValue temp;
  kit::UseGlobalFont();
  compiled::Draw_SetHAlign(1);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_string_height, text);
  const RValue y = 180.0 - temp / 2.0;
  compiled::CallBuiltin(self, other, temp, SLOT_FN_draw_text, compiled::Real(texts::kMiddle), y, text);
  compiled::Draw_SetHAlign(0);
}


bool ClientIdle() {
  return compiled::GetGlobal(VAR_jx31_oauth2_state) < 1;
}

bool ClientLinked() {
  return kit::Greater(compiled::GetGlobal(VAR_jx31_oauth2_state), RValue_Real(2));
}

}  // namespace tarnwick::front_end
