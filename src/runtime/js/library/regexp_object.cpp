// RegExp objects over PCRE (8-bit, no UTF-8 mode: offsets are bytes of the
// UTF-8 text) and the String members match, replace, search and split.
// Patterns and texts come from outside: every match runs under PCRE's match
// and recursion limits, and the retry loops end as soon as no later start can
// match.
#include <pcre.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "js/library/library_internal.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

using namespace js;

namespace {

constexpr int kCompatibility = 0x2000000;  // PCRE's ECMAScript-compatibility option
constexpr unsigned long kMatchLimit = 1000000;
constexpr unsigned long kRecursionLimit = 2000;
constexpr int kLongVector = 100;
constexpr int kShortVector = 30;
constexpr size_t kMaxReplaceMatches = 100;


void FreeRegex(void* data) { pcre_free(data); }

// Whether a failed search from one start offset settles every later one: PCRE
// already tried each later start of an unanchored pattern, unless a
// backtracking verb can make a later start behave differently.
bool NoLaterStartMatches(const KZObjectBase* rx, const char* source) {
  unsigned long options = 0;
  pcre_fullinfo(static_cast<const pcre*>(rx->RegexCode()), nullptr, PCRE_INFO_OPTIONS, &options);
  return (options & PCRE_ANCHORED) == 0 && strstr(source, "(*") == nullptr;
}

struct Compiled {
  const pcre* code = nullptr;
  const pcre_extra* extra = nullptr;
  bool singleScan = false;  // a no-match from one start ends the search
};

std::string SourceOf(KZObjectBase* rx) {
  RValue source;
  JS_GetPropertyValue(rx, source, "source");
  return RValue_StringOrEmpty(source);
}

bool BoolMember(KZObjectBase* rx, const char* name) {
  RValue value;
  JS_GetPropertyValue(rx, value, name);
  return JS_ToBoolean(value);
}

bool IsRegExp(const RValue& value) {
  return value.Kind() == VALUE_OBJECT && value.obj != nullptr && ClassIs(value.obj, "RegExp");
}

// The compiled pattern of self, or a TypeError "NoMessage" (also for the
// prototype, which has none).
bool CompiledOf(KZObjectBase* rx, Compiled* out) {
  if (rx == nullptr || !ClassIs(rx, "RegExp") || rx->RegexCode() == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  out->code = static_cast<const pcre*>(rx->RegexCode());
  out->extra = static_cast<const pcre_extra*>(rx->RegexExtra());
  out->singleScan = NoLaterStartMatches(rx, SourceOf(rx).c_str());
  return true;
}

void ReportMatchError(int rc, bool search) {
  const char* text;
  switch (rc) {
    case PCRE_ERROR_NULL: text = "PCRE_ERROR_NULL error\n"; break;
    case PCRE_ERROR_BADOPTION: text = "PCRE_ERROR_BADOPTION error\n"; break;
    case PCRE_ERROR_BADMAGIC: text = "PCRE_ERROR_BADMAGIC error\n"; break;
    case PCRE_ERROR_UNKNOWN_NODE: text = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
    case PCRE_ERROR_NOMEMORY: text = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: text = search ? "unknown error\n" : "unkown error\n"; break;
  }
  DebugConsole->Print("%s", text);
}

// The search loop of exec, test, search and the exec loop: the first match at
// or after start; the pair count, or -1 when there is none (an error ends the
// search as no match).
int Search(const Compiled& rx, std::string_view text, int start, int* vector, int size,
           bool search = false) {
  const int length = static_cast<int>(text.size());
  for (int i = start; i >= 0 && i <= length; ++i) {
    const int rc = pcre_exec(rx.code, rx.extra, text.data(), length, i, 0, vector, size);
    if (rc >= 0) return rc == 0 ? size / 3 : rc;
    if (rc != PCRE_ERROR_NOMATCH) {
      ReportMatchError(rc, search);
      return -1;
    }
    if (rx.singleScan) return -1;
  }
  return -1;
}

std::string_view Pair(std::string_view text, const int* vector, int rc, int k) {
  if (k >= rc || vector[2 * k] < 0) return std::string_view();
  return text.substr(static_cast<size_t>(vector[2 * k]),
                     static_cast<size_t>(vector[2 * k + 1] - vector[2 * k]));
}

// A string value's text, shared with the value rather than copied: a global
// exec walks a long subject one match per call, and a copy per call would
// make the walk quadratic.
struct Subject {
  RValue value;  // the string (holds a reference to its text)
  std::string_view text;

  // Takes the text of a string value (the result of ToString).
  void Take(RValue& string) {
    value = string;
    const RefCountedString* holder = value.Kind() == VALUE_STRING ? value.str : nullptr;
    text = holder != nullptr && holder->text != nullptr
               ? std::string_view(holder->text, static_cast<size_t>(holder->length))
               : std::string_view();
  }
};

void SetText(RValue& out, std::string_view text) { RValue_SetString(out, std::string(text).c_str()); }

bool TextOfArgument(int32_t argc, RValue* args, int32_t i, Subject* out) {
  RValue undefined;
  RValue text;
  if (F_JS_ToString(text, i < argc ? args[i] : undefined) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  out->Take(text);
  return true;
}

bool ThisText(CInstance* self, Subject* out) {
  KZObjectBase* object = SelfObject(self);
  RValue value, text;
  if (object != nullptr) SetObject(value, object);
  if (object == nullptr || F_JS_ToString(text, value) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  out->Take(text);
  return true;
}

void SetLastIndex(KZObjectBase* rx, double value, bool throwFlag) {
  JS_PutProperty(rx, RValue_Real(value), "lastIndex", throwFlag);
}

void ConstructRegExp(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc, RValue* args) {
  RValue undefined;
  const RValue& pattern = argc > 0 ? args[0] : undefined;
  const RValue& flagsValue = argc > 1 ? args[1] : undefined;
  std::string source, flags;
  if (IsRegExp(pattern)) {
    if (flagsValue.Kind() != VALUE_UNDEFINED) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    source = SourceOf(pattern.obj);
    if (BoolMember(pattern.obj, "global")) flags += 'g';
    if (BoolMember(pattern.obj, "ignoreCase")) flags += 'i';
    if (BoolMember(pattern.obj, "multiline")) flags += 'm';
  } else {
    RValue text;
    if (pattern.Kind() != VALUE_UNDEFINED) {
      const int status = F_JS_ToString(text, pattern);
      if (status == 2) return;
      if (status != 0) {
        JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
        return;
      }
      source = RValue_StringOrEmpty(text);
    }
    if (flagsValue.Kind() != VALUE_UNDEFINED) {
      if (F_JS_ToString(text, flagsValue) != 0) {
        JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
        return;
      }
      flags = RValue_StringOrEmpty(text);
    }
  }
  bool global = false, ignoreCase = false, multiline = false, malformed = false;
  for (char c : flags) {
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    if (flag == nullptr || *flag) malformed = true;
    if (flag != nullptr) *flag = true;
  }
  if (malformed) {
    JS_ThrowSyntaxError("malformed flags in RegExp");
    return;
  }
  const int options = kCompatibility | (ignoreCase ? PCRE_CASELESS : 0) |
                      (multiline ? PCRE_MULTILINE : 0);
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* code = pcre_compile(source.c_str(), options, &error, &errorOffset, nullptr);
  if (code == nullptr) {
    JS_ThrowSyntaxError(error != nullptr ? error : "NoMessage");
    return;
  }
  const char* studyError = nullptr;
  pcre_extra* extra = pcre_study(code, 0, &studyError);
  if (extra == nullptr) {
    extra = static_cast<pcre_extra*>(pcre_malloc(sizeof(pcre_extra)));
    memset(extra, 0, sizeof *extra);
  }
  extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
  extra->match_limit = kMatchLimit;
  extra->match_limit_recursion = kRecursionLimit;

  KZObjectBase* rx = NewWrapperObject(result, JS_State().regexpPrototype, "RegExp");
  GCRootScope keep(rx);
  rx->Extras().regexCode = code;
  rx->Extras().regexExtra = extra;
  RValue text;
  RValue_SetString(text, source.c_str());
  JS_SetMember(rx, "source", text, kLibraryHidden);
  JS_SetMember(rx, "global", RValue_Bool(global), kLibraryHidden);
  JS_SetMember(rx, "ignoreCase", RValue_Bool(ignoreCase), kLibraryHidden);
  JS_SetMember(rx, "multiline", RValue_Bool(multiline), kLibraryHidden);
  JS_SetMember(rx, "lastIndex", RValue_Real(0), PROPERTY_WRITABLE);
}

void RegExpAsFunction(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ConstructRegExp(result, nullptr, nullptr, argc, args);
}

// exec: the match as an Array with "index" and "input", or null.
void Exec(RValue& result, KZObjectBase* rx, const Subject& subject) {
  const std::string_view text = subject.text;
  Compiled compiled;
  if (!CompiledOf(rx, &compiled)) return;
  RValue lastIndexValue;
  JS_GetPropertyValue(rx, lastIndexValue, "lastIndex");
  const int start = BoolMember(rx, "global") ? IntegerOf(lastIndexValue) : 0;
  int vector[kLongVector];
  const int rc = Search(compiled, text, start, vector, kLongVector);
  if (rc < 0) {
    SetLastIndex(rx, 0, false);
    result.Free();
    result.kind = VALUE_NULL;
    return;
  }
  int groups = 0;
  pcre_fullinfo(compiled.code, compiled.extra, PCRE_INFO_CAPTURECOUNT, &groups);
  SetLastIndex(rx, vector[1], true);
  RValue array;
  JS_NewArrayObject(array, static_cast<uint32_t>(groups + 1));
  GCRootScope keep(array.obj);
  JS_SetMember(array.obj, "index", RValue_Real(vector[0]), 7);
  JS_SetMember(array.obj, "input", subject.value, 7);
  KZObjectBase* store = JS_ArrayElementStore(array.obj);
  for (int k = 0; k <= groups; ++k) {
    RValue element;
    if (k < rc) SetText(element, Pair(text, vector, rc, k));
    JS_Array_SetElement(store, static_cast<uint32_t>(k), element);
  }
  result = array;
}

void RegExpExec(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* rx = SelfObject(self);
  Compiled compiled;
  if (!CompiledOf(rx, &compiled)) return;
  Subject subject;
  if (!TextOfArgument(argc, args, 0, &subject)) return;
  Exec(result, rx, subject);
}

void RegExpTest(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* rx = SelfObject(self);
  Compiled compiled;
  if (!CompiledOf(rx, &compiled)) return;
  Subject subject;
  if (!TextOfArgument(argc, args, 0, &subject)) return;
  RValue lastIndexValue;
  JS_GetPropertyValue(rx, lastIndexValue, "lastIndex");
  const int start = BoolMember(rx, "global") ? IntegerOf(lastIndexValue) : 0;
  int vector[kShortVector];
  RValue_SetBool(result, Search(compiled, subject.text, start, vector, kShortVector) >= 0);
}

void RegExpToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* rx = SelfObject(self);
  if (rx == nullptr || !ClassIs(rx, "RegExp")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string text = "/" + SourceOf(rx) + "/";
  if (BoolMember(rx, "global")) text += 'g';
  if (BoolMember(rx, "ignoreCase")) text += 'i';
  if (BoolMember(rx, "multiline")) text += 'm';
  RValue_SetString(result, text.c_str());
}

// Argument 0 as a RegExp object (a new one made from it when it is none).
bool RegExpArgument(int32_t argc, RValue* args, RValue& out) {
  if (argc > 0 && IsRegExp(args[0])) {
    out = args[0];
    return true;
  }
  RValue undefined;
  ConstructRegExp(out, nullptr, nullptr, 1, argc > 0 ? args : &undefined);
  return out.Kind() == VALUE_OBJECT;
}

void StringMatch(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Subject text;
  RValue rx;
  if (!ThisText(self, &text) || !RegExpArgument(argc, args, rx)) return;
  GCRootScope keepRx(rx.obj);
  if (!BoolMember(rx.obj, "global")) {
    Exec(result, rx.obj, text);
    return;
  }
  SetLastIndex(rx.obj, 0, false);
  RValue array;
  JS_NewArrayObject(array, 0);
  GCRootScope keep(array.obj);
  KZObjectBase* store = JS_ArrayElementStore(array.obj);
  uint32_t n = 0;
  int previous = 0;
  for (;;) {
    RValue r;
    Exec(r, rx.obj, text);
    if (r.Kind() != VALUE_OBJECT) break;
    RValue lastIndexValue;
    JS_GetPropertyValue(rx.obj, lastIndexValue, "lastIndex");
    const int at = IntegerOf(lastIndexValue);
    if (at == previous) {
      SetLastIndex(rx.obj, at + 1, false);
      previous = at + 1;
    } else {
      previous = at;
    }
    RValue first;
    JS_GetPropertyValue(r.obj, first, "0");
    JS_Array_SetElement(store, n++, first);
  }
  if (n == 0) {
    result.Free();
    result.kind = VALUE_NULL;
  } else {
    result = array;
  }
}

void StringSearch(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Subject text;
  RValue rx;
  if (!ThisText(self, &text) || !RegExpArgument(argc, args, rx)) return;
  Compiled compiled;
  if (!CompiledOf(rx.obj, &compiled)) return;
  int vector[kShortVector];
  const int rc = Search(compiled, text.text, 0, vector, kShortVector, true);
  RValue_SetReal(result, rc < 0 ? -1 : vector[0]);
}

// Appends a template with its dollar forms. `pairs` holds the texts of the
// match's pairs (only pair 0 for a string search: digits then mean nothing).
void AppendTemplate(std::string& out, std::string_view replacement,
                    const std::vector<std::string_view>& pairs, bool digits,
                    std::string_view before, std::string_view after) {
  const size_t n = replacement.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 == n) {
      out += c;
      continue;
    }
    const char d = replacement[i + 1];
    if (d == '$') {
      out += '$';
    } else if (d == '&') {
      out += pairs[0];
    } else if (d == '\'') {
      out += after;
    } else if (d == '`') {
      out += before;
    } else if (digits && d >= '0' && d <= '9') {
      size_t number = static_cast<size_t>(d - '0');
      if (pairs.size() >= 10 && i + 2 < n && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
        number = number * 10 + static_cast<size_t>(replacement[i + 2] - '0');
        ++i;
      }
      if (number < pairs.size()) out += pairs[number];
    } else {
      out += c;
      out += d;
    }
    ++i;
  }
}

bool CallReplacer(const RValue& replacer, std::vector<RValue>& args, std::string& out) {
  KZObjectBase* global = Variable_GetGlobalObject();
  RValue answer;
  if (JS_CallFunction(global, global, answer, replacer.obj, static_cast<int32_t>(args.size()),
                      args.data()) != 0)
    return false;
  if (answer.Kind() == VALUE_UNDEFINED) {
    Error_RuntimeText("unable to add undefined to a string");
    return false;
  }
  RValue text;
  if (F_JS_ToString(text, answer) != 0) return false;
  out += RValue_StringOrEmpty(text);
  return true;
}

// A match of replace's list: its pairs are views of the subject's text.
struct Match {
  int start, end;
  std::vector<std::string_view> pairs;
};

void ReplaceByRegExp(RValue& result, const Subject& subject, KZObjectBase* rx,
                     const RValue& replaceValue) {
  const std::string_view text = subject.text;
  Compiled compiled;
  if (!CompiledOf(rx, &compiled)) return;
  const bool global = BoolMember(rx, "global");
  const bool callable = JS_IsCallable(replaceValue);
  Subject replacement;
  if (!callable) {
    RValue r;
    if (F_JS_ToString(r, replaceValue) != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    replacement.Take(r);
  }
  std::vector<Match> matches;
  int vector[kLongVector];
  if (global) SetLastIndex(rx, 0, false);
  int start = 0;
  for (;;) {
    const int rc = Search(compiled, text, start, vector, kLongVector);
    if (rc < 0) {
      SetLastIndex(rx, 0, false);
      break;
    }
    SetLastIndex(rx, vector[1], true);
    if (matches.size() < kMaxReplaceMatches) {
      Match m{vector[0], vector[1], {}};
      for (int k = 0; k < rc; ++k) m.pairs.push_back(Pair(text, vector, rc, k));
      matches.push_back(std::move(m));
    }
    if (!global) break;
    start = vector[1] == start ? vector[1] + 1 : vector[1];
  }
  if (matches.empty()) {
    result = subject.value;
    return;
  }
  std::string out(text.substr(0, static_cast<size_t>(matches[0].start)));
  for (size_t i = 0; i < matches.size(); ++i) {
    const Match& m = matches[i];
    if (callable) {
      std::vector<RValue> args(m.pairs.size() + 2);
      for (size_t k = 0; k < m.pairs.size(); ++k) SetText(args[k], m.pairs[k]);
      RValue_SetReal(args[m.pairs.size()], m.start);
      args[m.pairs.size() + 1] = subject.value;
      if (!CallReplacer(replaceValue, args, out)) return;
    } else {
      AppendTemplate(out, replacement.text, m.pairs, true,
                     text.substr(0, static_cast<size_t>(m.start)),
                     text.substr(static_cast<size_t>(m.end)));
    }
    const size_t next = i + 1 < matches.size() ? static_cast<size_t>(matches[i + 1].start) : text.size();
    if (next > static_cast<size_t>(m.end)) out += text.substr(static_cast<size_t>(m.end), next - m.end);
  }
  RValue_SetString(result, out.c_str());
}

void StringReplace(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Subject subject;
  if (!ThisText(self, &subject)) return;
  const std::string_view text = subject.text;
  RValue undefined;
  const RValue& replaceValue = argc > 1 ? args[1] : undefined;
  if (argc > 0 && IsRegExp(args[0])) {
    GCRootScope keep(args[0].obj);
    ReplaceByRegExp(result, subject, args[0].obj, replaceValue);
    return;
  }
  Subject search;
  if (!TextOfArgument(argc, args, 0, &search)) return;
  const size_t pos = text.find(search.text);
  if (pos == std::string_view::npos) {
    result = subject.value;
    return;
  }
  const std::string_view before = text.substr(0, pos);
  const std::string_view after = text.substr(pos + search.text.size());
  std::string out(before);
  if (JS_IsCallable(replaceValue)) {
    std::vector<RValue> call(3);
    call[0] = search.value;
    RValue_SetReal(call[1], static_cast<double>(pos));
    call[2] = subject.value;
    if (!CallReplacer(replaceValue, call, out)) return;
  } else {
    RValue r;
    const int status = F_JS_ToString(r, replaceValue);
    if (status == 2) return;
    if (status != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    Subject replacement;
    replacement.Take(r);
    AppendTemplate(out, replacement.text, {search.text}, false, before, after);
  }
  out += after;
  RValue_SetString(result, out.c_str());
}

// Appends one split piece; false when the limit is reached.
bool AddPiece(KZObjectBase* store, std::string_view piece, int64_t limit) {
  RValue value;
  SetText(value, piece);
  JS_Array_SetElement(store, store->slotCount, value);
  return limit < 0 || store->slotCount < limit;
}

void StringSplit(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Subject subject;
  if (!ThisText(self, &subject)) return;
  const std::string_view text = subject.text;
  RValue array;
  JS_NewArrayObject(array, 0);
  GCRootScope keep(array.obj);
  KZObjectBase* store = JS_ArrayElementStore(array.obj);
  int64_t limit = -1;
  if (argc > 1 && args[1].Kind() != VALUE_UNDEFINED) {
    RValue number;
    F_JS_ToUint32(number, args[1]);
    limit = static_cast<int64_t>(RValue_ToReal(number));
  }
  const size_t s = text.size();
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) {
    AddPiece(store, text, -1);
    result = array;
    return;
  }
  if (IsRegExp(args[0])) {
    Compiled compiled;
    if (!CompiledOf(args[0].obj, &compiled)) return;
    if (limit == 0) {
      result = array;
      return;
    }
    int vector[kLongVector];
    if (s == 0) {
      if (Search(compiled, text, 0, vector, kLongVector) < 0) AddPiece(store, text, -1);
      result = array;
      return;
    }
    size_t p = 0;
    size_t q = 0;
    while (q < s) {
      const int rc = pcre_exec(compiled.code, compiled.extra, text.data(), static_cast<int>(s),
                               static_cast<int>(q), 0, vector, kLongVector);
      if (rc == PCRE_ERROR_NOMATCH && compiled.singleScan) break;
      if (rc < 0 && rc != PCRE_ERROR_NOMATCH) {
        ReportMatchError(rc, false);
        break;
      }
      ++q;
      if (rc > 0 && static_cast<size_t>(vector[1]) != p) {
        if (!AddPiece(store, text.substr(p, static_cast<size_t>(vector[0]) - p), limit)) {
          result = array;
          return;
        }
        q = static_cast<size_t>(vector[1]);
        for (int k = 1; k < rc; ++k)
          if (!AddPiece(store, Pair(text, vector, rc, k), limit)) {
            result = array;
            return;
          }
        p = q;
      }
    }
    AddPiece(store, text.substr(p), -1);
    result = array;
    return;
  }
  Subject separatorText;
  if (!TextOfArgument(argc, args, 0, &separatorText)) return;
  const std::string_view separator = separatorText.text;
  if (limit == 0) {
    result = array;
    return;
  }
  if (s == 0) {
    if (!separator.empty()) AddPiece(store, text, -1);
    result = array;
    return;
  }
  size_t p = 0;
  for (size_t q = 0; q < s;) {
    const size_t e = q + separator.size();
    if (e <= s && text.compare(q, separator.size(), separator) == 0 && e != p) {
      if (!AddPiece(store, text.substr(p, q - p), limit)) {
        result = array;
        return;
      }
      p = q = e;
    } else {
      ++q;
    }
  }
  AddPiece(store, text.substr(p), -1);
  result = array;
}

}  // namespace

void JS_InitRegExpPrototype() {
  Object_Hooks().regexFree = FreeRegex;
  KZObjectBase* prototype = NewLibraryPrototype("RegExp");
  AddLibraryFunction(prototype, "toString", RegExpToString, 0, kLibraryMember);
  AddLibraryFunction(prototype, "exec", RegExpExec, 1, kLibraryMember);
  AddLibraryFunction(prototype, "test", RegExpTest, 1, kLibraryMember);
  KZObjectBase* constructor = NewLibraryConstructor(RegExpAsFunction, ConstructRegExp, prototype,
                                                    "RegExp", kLibraryHidden);
  JS_SetMember(constructor, "length", RValue_Real(2), kLibraryHidden);
  JS_State().regexpPrototype = prototype;
  // The four String members that match patterns.
  if (KZObjectBase* strings = JS_State().stringPrototype) {
    AddLibraryFunction(strings, "match", StringMatch, 1, kLibraryMember);
    AddLibraryFunction(strings, "replace", StringReplace, 2, kLibraryMember);
    AddLibraryFunction(strings, "search", StringSearch, 1, kLibraryMember);
    AddLibraryFunction(strings, "split", StringSplit, 2, kLibraryMember);
  }
}
