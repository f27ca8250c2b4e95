// Stands in for zenity: writes its argument vector, one element per line with each element's
// newlines shown as "\n", to $STUB_RECORD, then answers as $STUB_ANSWER says on stdout and
// exits with $STUB_EXIT, or aborts when $STUB_CRASH is set; $STUB_SLEEP milliseconds first.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (const char* record = getenv("STUB_RECORD")) {
    if (FILE* f = fopen(record, "w")) {
      for (int i = 1; i < argc; ++i) {
        for (const char* c = argv[i]; *c != '\0'; ++c) {
          if (*c == '\n')
            fputs("\\n", f);
          else
            fputc(*c, f);
        }
        fputc('\n', f);
      }
      fclose(f);
    }
  }
  if (getenv("STUB_CRASH") != nullptr) abort();
  if (const char* wait = getenv("STUB_SLEEP")) usleep(static_cast<useconds_t>(atoi(wait)) * 1000);
  if (const char* answer = getenv("STUB_ANSWER")) printf("%s\n", answer);
  fflush(stdout);
  const char* code = getenv("STUB_EXIT");
  return code != nullptr ? atoi(code) : 0;
}
