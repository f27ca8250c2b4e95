// The language table of the LANG chunk.
#include "host/language.h"

namespace {

struct LanguageTable {
  std::vector<const char*> entryIds;      // entry identifiers (point into the image)
  std::vector<LanguageRecord> languages;  // one record per language
  int32_t current = -1;                   // -1 while the table is empty, else 0
};

LanguageTable g_language;

// The text a body word points at; the word lies inside the body (the caller checked). In line:
// a table reads one per entry and language.
[[gnu::always_inline]] inline bool TextAtWord(const ChunkView& chunk, uint64_t word,
                                              const char** out) {
  return Image_Text(*chunk.image, chunk.WordIn(word), out);
}

}  // namespace

bool Language_Load(const ChunkView& chunk) {
  Language_Reset();
  uint32_t l, e;
  if (!chunk.Word(1, &l) || !chunk.Word(2, &e)) {
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  }
  if (static_cast<int32_t>(l) < 1 || static_cast<int32_t>(e) < 1) return true;
  // 3 + E words of identifiers, then L records of E + 2 words.
  if (!chunk.HasWords(3, e) || !chunk.HasWords(3 + uint64_t{e}, uint64_t{l} * (uint64_t{e} + 2))) {
    return ChunkError(chunk, "%u languages of %u entries do not fit the body", l, e);
  }
  LanguageTable t;
  // Every word read here lies inside the body (checked above).
  t.entryIds.resize(e);
  for (uint32_t i = 0; i < e; ++i) {
    if (!TextAtWord(chunk, 3 + uint64_t{i}, &t.entryIds[i])) {
      return ChunkError(chunk, "entry %u names a text outside the file", i);
    }
  }
  t.languages.resize(l);
  for (uint32_t k = 0; k < l; ++k) {
    const uint64_t at = 3 + uint64_t{e} + uint64_t{k} * (uint64_t{e} + 2);
    LanguageRecord& r = t.languages[k];
    r.texts.resize(e);
    bool ok = TextAtWord(chunk, at, &r.name) && TextAtWord(chunk, at + 1, &r.region);
    for (uint32_t i = 0; ok && i < e; ++i)
      ok = TextAtWord(chunk, at + 2 + i, &r.texts[i]);
    if (!ok) return ChunkError(chunk, "language %u names a text outside the file", k);
  }
  t.current = 0;
  g_language = std::move(t);
  return true;
}

int32_t Language_Count() {
  return static_cast<int32_t>(g_language.languages.size());
}

int32_t Language_EntryCount() {
  return static_cast<int32_t>(g_language.entryIds.size());
}

int32_t Language_Current() {
  return g_language.current;
}

const char* Language_EntryId(int32_t entry) {
  if (entry < 0 || entry >= Language_EntryCount()) return nullptr;
  return g_language.entryIds[static_cast<size_t>(entry)];
}

const LanguageRecord* Language_Get(int32_t language) {
  if (language < 0 || language >= Language_Count()) return nullptr;
  return &g_language.languages[static_cast<size_t>(language)];
}

void Language_Reset() {
  g_language = LanguageTable{};
}
