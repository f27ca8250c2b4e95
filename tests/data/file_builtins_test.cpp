// The File, date and clock registration lists, called through the built-in registry by name
// as a script calls them: order and argument counts, file, ini, zip, CSV and date round trips,
// and the argument and state errors with their exact texts.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/builtins.h"
#include "data/date.h"
#include "data/ds.h"
#include "data/timing.h"
#include "files_fixture.h"
#include "runtime/value_support.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace file_builtins_test {

namespace {

using test::Real;
using test::Str;

struct Call {
  RValue result;
  std::string error;  // the runtime error raised, "" when none
};

// Looks the name up in the registry and calls it by index with the arguments.
Call Invoke(const char* name, std::vector<RValue> args = {}) {
  Call c;
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  if (id < 0) return c;
  std::vector<RValue*> pointers;
  for (RValue& a : args)
    pointers.push_back(&a);
  try {
    Function_CallByIndex(nullptr, nullptr, c.result, int32_t(args.size()), id, pointers.data());
  } catch (const KZTKLException& e) {
    c.error = e.Message();
  }
  return c;
}

double Num(const Call& c) {
  EXPECT_EQ(c.error, "");
  return c.result.Kind() == VALUE_REAL ? c.result.real : std::nan("");
}

std::string Text(const Call& c) {
  EXPECT_EQ(c.error, "");
  return c.result.Kind() == VALUE_STRING ? RValue_StringOrEmpty(c.result) : "<not a string>";
}

using Golden = std::vector<std::pair<std::string, int32_t>>;

Golden Registered() {
  Golden out;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const BuiltinFunction* f = Function_GetRecord(i);
    out.emplace_back(f->name, f->argumentCount);
  }
  return out;
}

const Golden kFileHead = {
    {"file_bin_open", 2},
    {"file_bin_rewrite", 1},
    {"file_bin_close", 1},
    {"file_bin_position", 1},
    {"file_bin_size", 1},
    {"file_bin_seek", 2},
    {"file_bin_read_byte", 1},
    {"file_bin_write_byte", 2},
    {"file_text_open_from_string", 1},
    {"file_text_open_read", 1},
    {"file_text_open_write", 1},
    {"file_text_open_append", 1},
    {"file_text_close", 1},
    {"file_text_read_string", 1},
    {"file_text_read_real", 1},
    {"file_text_readln", 1},
    {"file_text_eof", 1},
    {"file_text_eoln", 1},
    {"file_text_write_string", 2},
    {"file_text_write_real", 2},
    {"file_text_writeln", 1},
    {"file_exists", 1},
    {"file_delete", 1},
    {"file_rename", 2},
    {"file_copy", 2},
    {"directory_exists", 1},
    {"directory_create", 1},
    {"directory_destroy", 1},
    {"file_find_first", 2},
    {"file_find_next", 0},
    {"file_find_close", 0},
    {"file_attributes", 2},
    {"filename_name", 1},
    {"filename_path", 1},
    {"filename_dir", 1},
    {"filename_drive", 1},
    {"filename_ext", 1},
    {"filename_change_ext", 2},
};
const Golden kParameters = {{"parameter_count", 0}, {"parameter_string", 1}};
const Golden kEnvironmentAndIni = {
    {"environment_get_variable", 1},
    {"ini_open_from_string", 1},
    {"ini_open", 1},
    {"ini_close", 0},
    {"ini_read_string", 3},
    {"ini_read_real", 3},
    {"ini_write_string", 3},
    {"ini_write_real", 3},
    {"ini_key_exists", 2},
    {"ini_section_exists", 1},
    {"ini_key_delete", 2},
    {"ini_section_delete", 1},
};
const Golden kHttp = {
    {"http_post_string", 2},
    {"http_get", 1},
    {"http_get_file", 2},
    {"http_request", 4},
    {"http_get_request_crossorigin", 0},
    {"http_set_request_crossorigin", 1},
};
const Golden kJsonZipCsv = {
    {"json_encode", 1}, {"json_decode", 1}, {"json_stringify", 1},
    {"json_parse", 1},  {"zip_unzip", 2},   {"load_csv", 1},
};

Golden Concat(std::initializer_list<const Golden*> parts) {
  Golden out;
  for (const Golden* p : parts)
    out.insert(out.end(), p->begin(), p->end());
  return out;
}

void Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

class FileBuiltins : public test::FilesFixture {
 protected:
  void SetUp() override {
    test::FilesFixture::SetUp();
    MemoryManager_Init();
    RefCount_CreateLock();
    DS_Init();
    Date_Init();
    Function_FreeAll();
    Function_File_Register();
    Function_Date_Register();
  }
  void TearDown() override {
    Function_FreeAll();
    Date_Init();
    Timing_SetSleepMargin(10);
    DS_Shutdown();
    Value_Shutdown();
    Error_Shutdown();
    Function_SetRunningName(nullptr);
    test::FilesFixture::TearDown();
  }
  static std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(LoadSave_ReadWholeFile(path, bytes)) << path;
    return bytes;
  }
};

TEST_F(FileBuiltins, FileListOrderAndCounts) {
  Function_FreeAll();
  Function_File_Register();
  // Rows owned by the host and networking are left out until their routines are installed.
  EXPECT_EQ(Registered(), Concat({&kFileHead, &kEnvironmentAndIni, &kJsonZipCsv}));

  const char* externals[] = {"parameter_count",
                             "parameter_string",
                             "http_post_string",
                             "http_get",
                             "http_get_file",
                             "http_request",
                             "http_get_request_crossorigin",
                             "http_set_request_crossorigin"};
  for (const char* name : externals)
    EXPECT_TRUE(Function_File_SetExternal(name, Nothing)) << name;
  EXPECT_FALSE(Function_File_SetExternal("file_exists", Nothing));
  Function_FreeAll();
  Function_File_Register();
  const Golden whole =
      Concat({&kFileHead, &kParameters, &kEnvironmentAndIni, &kHttp, &kJsonZipCsv});
  EXPECT_EQ(whole.size(), 64u);
  EXPECT_EQ(Registered(), whole);
  int32_t count = 0;
  Function_FileList(&count);
  EXPECT_EQ(count, 64);
  for (const char* name : externals)
    Function_File_SetExternal(name, nullptr);
}

TEST_F(FileBuiltins, DateAndClockListOrder) {
  Function_FreeAll();
  Function_Date_Register();
  const Golden dates = {
      {"date_current_datetime", 0},
      {"date_create_datetime", 6},
      {"date_valid_datetime", 6},
      {"date_inc_year", 2},
      {"date_inc_month", 2},
      {"date_inc_week", 2},
      {"date_inc_day", 2},
      {"date_inc_hour", 2},
      {"date_inc_minute", 2},
      {"date_inc_second", 2},
      {"date_get_year", 1},
      {"date_get_month", 1},
      {"date_get_week", 1},
      {"date_get_day", 1},
      {"date_get_hour", 1},
      {"date_get_minute", 1},
      {"date_get_second", 1},
      {"date_get_weekday", 1},
      {"date_get_day_of_year", 1},
      {"date_get_hour_of_year", 1},
      {"date_get_minute_of_year", 1},
      {"date_get_second_of_year", 1},
      {"date_year_span", 2},
      {"date_month_span", 2},
      {"date_week_span", 2},
      {"date_day_span", 2},
      {"date_hour_span", 2},
      {"date_minute_span", 2},
      {"date_second_span", 2},
      {"date_compare_datetime", 2},
      {"date_compare_date", 2},
      {"date_compare_time", 2},
      {"date_date_of", 1},
      {"date_time_of", 1},
      {"date_datetime_string", 1},
      {"date_date_string", 1},
      {"date_time_string", 1},
      {"date_days_in_month", 1},
      {"date_days_in_year", 1},
      {"date_leap_year", 1},
      {"date_is_today", 1},
      {"date_set_timezone", 1},
      {"date_get_timezone", 0},
  };
  EXPECT_EQ(Registered(), dates);

  int32_t count = 0;
  const BuiltinListEntry* clock = Function_ClockList(&count);
  Golden clocks;
  for (int32_t i = 0; i < count; ++i) {
    clocks.emplace_back(clock[i].name, clock[i].argumentCount);
    EXPECT_EQ(DataBuiltins_FindRoutine(clock[i].name), clock[i].routine);
  }
  EXPECT_EQ(clocks, (Golden{{"Vanto_GetTimer", 0},
                            {"get_timer", 0},
                            {"sleep", 1},
                            {"display_set_sleep_margin", 1},
                            {"display_get_sleep_margin", 0}}));
  EXPECT_NE(DataBuiltins_FindRoutine("ini_open"), nullptr);
  EXPECT_EQ(DataBuiltins_FindRoutine("parameter_count"), nullptr);
}

TEST_F(FileBuiltins, TextFileWrittenAndReadBack) {
  const double out = Num(Invoke("file_text_open_write", {Str("notes/log.txt")}));
  ASSERT_EQ(out, 1);
  Invoke("file_text_write_string", {Real(out), Str("12 abc")});
  Invoke("file_text_writeln", {Real(out)});
  Invoke("file_text_write_real", {Real(out), Real(3.5)});
  EXPECT_EQ(Invoke("file_text_close", {Real(out)}).error, "");
  EXPECT_EQ(Read(save_ + "/notes/log.txt"), "12 abc\r\n3.5 ");
  EXPECT_EQ(Num(Invoke("file_exists", {Str("notes/log.txt")})), 1);

  const double in = Num(Invoke("file_text_open_read", {Str("notes/log.txt")}));
  ASSERT_EQ(in, 1);  // the closed number is free again
  EXPECT_EQ(Num(Invoke("file_text_read_real", {Real(in)})), 12);
  EXPECT_EQ(Text(Invoke("file_text_read_string", {Real(in)})), " abc");
  EXPECT_EQ(Num(Invoke("file_text_eoln", {Real(in)})), 1);
  EXPECT_EQ(Text(Invoke("file_text_readln", {Real(in)})), "\r\n");
  EXPECT_EQ(Num(Invoke("file_text_read_real", {Real(in)})), 3.5);
  Invoke("file_text_read_string", {Real(in)});
  EXPECT_EQ(Num(Invoke("file_text_eof", {Real(in)})), 1);
  Invoke("file_text_close", {Real(in)});

  EXPECT_EQ(Num(Invoke("file_copy", {Str("notes/log.txt"), Str("copy.txt")})), 0);
  EXPECT_EQ(Num(Invoke("file_rename", {Str("copy.txt"), Str("moved.txt")})), 1);
  EXPECT_EQ(Read(save_ + "/moved.txt"), "12 abc\r\n3.5 ");
  EXPECT_EQ(Num(Invoke("file_delete", {Str("moved.txt")})), 1);
  EXPECT_EQ(Num(Invoke("file_exists", {Str("moved.txt")})), 0);
  // A missing old name leaves the result as the caller prepared it.
  EXPECT_EQ(Invoke("file_rename", {Str("moved.txt"), Str("x.txt")}).result.Kind(), VALUE_UNDEFINED);

  EXPECT_EQ(Text(Invoke("filename_change_ext", {Str("report.txt"), Str("csv")})), "reportcsv");
  EXPECT_EQ(Text(Invoke("filename_ext", {Str("a.b\\c")})), ".b\\c");
  EXPECT_EQ(Text(Invoke("filename_name", {Str("a/b/c.txt")})), "c.txt");
  EXPECT_EQ(Text(Invoke("filename_dir", {Str("nowhere.txt")})), "");
}

TEST_F(FileBuiltins, BinaryFileByteRoundTrip) {
  const double f = Num(Invoke("file_bin_open", {Str("data.bin"), Real(1)}));
  ASSERT_EQ(f, 1);
  Invoke("file_bin_write_byte", {Real(f), Real(300)});
  Invoke("file_bin_write_byte", {Real(f), Real(7)});
  EXPECT_EQ(Num(Invoke("file_bin_size", {Real(f)})), 2);
  Invoke("file_bin_close", {Real(f)});
  EXPECT_EQ(Read(save_ + "/data.bin"), std::string("\x2C\x07", 2));
  const double g = Num(Invoke("file_bin_open", {Str("data.bin"), Real(0)}));
  Invoke("file_bin_seek", {Real(g), Real(1)});
  EXPECT_EQ(Num(Invoke("file_bin_read_byte", {Real(g)})), 7);
  EXPECT_EQ(Num(Invoke("file_bin_position", {Real(g)})), 2);
  Invoke("file_bin_close", {Real(g)});
}

TEST_F(FileBuiltins, RegistrationClearsTheFileTables) {
  ASSERT_EQ(Num(Invoke("file_text_open_from_string", {Str("x")})), 1);
  Function_FreeAll();
  Function_File_Register();
  EXPECT_EQ(Num(Invoke("file_text_open_from_string", {Str("y")})), 1);
}

TEST_F(FileBuiltins, IniWrittenReadAndClosed) {
  Invoke("ini_open", {Str("cfg/settings.ini")});
  Invoke("ini_write_real", {Str("audio"), Str("volume"), Real(0.5)});
  Invoke("ini_write_string", {Str("video"), Str("mode"), Str("full")});
  EXPECT_EQ(Num(Invoke("ini_read_real", {Str("audio"), Str("volume"), Real(9)})), 0.5);
  EXPECT_EQ(Num(Invoke("ini_read_real", {Str("audio"), Str("missing"), Real(9)})), 9);
  EXPECT_EQ(Text(Invoke("ini_read_string", {Str("audio"), Str("volume"), Str("")})), "0.500000");
  // A missing key answers the default's text form.
  EXPECT_EQ(Text(Invoke("ini_read_string", {Str("audio"), Str("x"), Real(3)})), "3");
  EXPECT_EQ(Text(Invoke("ini_read_string", {Str("audio"), Str("x"), Real(2.5)})), "2.50");
  EXPECT_EQ(Num(Invoke("ini_key_exists", {Str("video"), Str("mode")})), 1);
  EXPECT_EQ(Num(Invoke("ini_section_exists", {Str("nothing")})), 0);
  EXPECT_EQ(Num(Invoke("ini_key_delete", {Str("video"), Str("mode")})), 1);
  EXPECT_EQ(Num(Invoke("ini_section_delete", {Str("video")})), 1);
  const char kText[] = "[audio]\r\nvolume=\"0.500000\"\r\n";
  EXPECT_EQ(Text(Invoke("ini_close")), kText);
  EXPECT_EQ(Read(save_ + "/cfg/settings.ini"), kText);
  EXPECT_EQ(Text(Invoke("ini_close")), "");

  Invoke("ini_open_from_string", {Str("[s]\nk=v\n")});
  EXPECT_EQ(Text(Invoke("ini_read_string", {Str("s"), Str("k"), Str("")})), "v");
  Invoke("ini_close");
}

TEST_F(FileBuiltins, ZipUnzipOfALibzipArchive) {
  const std::string archive = game_ + "/pack.zip";
  {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    static const char kHello[] = "hello";
    zip_dir_add(z, "dir", ZIP_FL_ENC_UTF_8);
    zip_file_add(z, "dir/a.txt", zip_source_buffer(z, kHello, 5, 0), ZIP_FL_ENC_UTF_8);
    zip_file_add(z, "empty.txt", zip_source_buffer(z, kHello, 0, 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(z), 0);
  }
  EXPECT_EQ(Num(Invoke("zip_unzip", {Str("pack.zip"), Str("out")})), 3);
  EXPECT_EQ(Read(save_ + "/out/dir/a.txt"), "hello");
  EXPECT_FALSE(Exists(save_ + "/out/empty.txt"));
  EXPECT_EQ(Num(Invoke("zip_unzip", {Str("missing.zip"), Str("out")})), 0);
  EXPECT_NE(console_.text.find("for decompression"), std::string::npos);
}

TEST_F(FileBuiltins, LoadCsvFillsAGrid) {
  Put(game_ + "/table.csv", "a,b\r\n\r\n\"x,\"\"y\"\"\",z,dropped\r\nlone\n");
  const double grid = Num(Invoke("load_csv", {Str("table.csv")}));
  ASSERT_GE(grid, 0);
  CDS_Grid* g = DsGrid_Find(int32_t(grid));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->width, 2);
  ASSERT_EQ(g->height, 3);
  EXPECT_STREQ(RValue_StringOrEmpty(*g->Cell(0, 0)), "a");
  EXPECT_STREQ(RValue_StringOrEmpty(*g->Cell(0, 1)), "x,\"y\"");
  EXPECT_STREQ(RValue_StringOrEmpty(*g->Cell(1, 1)), "z");
  // A field the line does not supply stays the real 0.
  EXPECT_EQ(g->Cell(1, 2)->Kind(), VALUE_REAL);
  EXPECT_EQ(g->Cell(1, 2)->real, 0.0);

  // Outside input: a table too large for a grid is refused instead of allocated.
  std::string wide(20000 - 1, ',');
  for (int i = 0; i < 20000; ++i) wide += "\nv";
  Put(game_ + "/wide.csv", wide);
  EXPECT_EQ(Num(Invoke("load_csv", {Str("wide.csv")})), -1);

  Put(game_ + "/empty.csv", "");
  EXPECT_EQ(Num(Invoke("load_csv", {Str("empty.csv")})), -1);
  EXPECT_EQ(Num(Invoke("load_csv", {Str("missing.csv")})), -1);
}

TEST_F(FileBuiltins, DatesThroughTheRegistry) {
  Invoke("date_set_timezone", {Real(5)});
  EXPECT_EQ(Num(Invoke("date_get_timezone")), 1);
  const double d = Num(
      Invoke("date_create_datetime", {Real(2000), Real(1), Real(1), Real(0), Real(0), Real(0)}));
  EXPECT_DOUBLE_EQ(d, 36526.000005787035);
  EXPECT_EQ(Num(Invoke("date_get_year", {Real(d)})), 2000);
  EXPECT_EQ(Num(Invoke("date_get_month", {Real(d)})), 1);
  EXPECT_EQ(Num(Invoke("date_days_in_year", {Real(d)})), 366);
  // Integer arguments truncate toward zero.
  EXPECT_EQ(Num(Invoke("date_valid_datetime",
                       {Real(2024), Real(2), Real(29.9), Real(23.9), Real(0), Real(0)})),
            1);
  EXPECT_EQ(Text(Invoke("date_date_string", {Real(-5)})), "invalid time");
}

TEST_F(FileBuiltins, ClockMargin) {
  Function_FreeAll();
  int32_t count = 0;
  const BuiltinListEntry* clock = Function_ClockList(&count);
  for (int32_t i = 0; i < count; ++i)
    Function_Register(clock[i].name, clock[i].routine, clock[i].argumentCount);
  Invoke("display_set_sleep_margin", {Real(7)});
  EXPECT_EQ(Num(Invoke("display_get_sleep_margin")), 7);
  // A negative margin would make frame waits overshoot: it is taken as 0.
  Invoke("display_set_sleep_margin", {Real(-2000000000)});
  EXPECT_EQ(Num(Invoke("display_get_sleep_margin")), 0);
  const double t1 = Num(Invoke("get_timer"));
  EXPECT_EQ(Invoke("sleep", {Real(-5)}).error, "");
  EXPECT_GE(Num(Invoke("Vanto_GetTimer")), t1);
}

TEST_F(FileBuiltins, ErrorTexts) {
  RValue nullText;
  RValue_MakeString(nullText, nullptr);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"file_bin_open", {Str("a.bin")}, "file_bin_open :: takes 2 arguments"},
      {"file_bin_close", {Real(3)}, "Trying to close unopened file."},
      {"file_bin_rewrite", {Real(32)}, "Trying to rewrite unopened file."},
      {"file_bin_read_byte", {Real(-1)}, "File is not opened."},
      {"file_bin_seek",
       {Real(1), Str("abc")},
       "file_bin_seek argument 2 incorrect type (string) expecting a Number"},
      {"file_text_close", {Real(40)}, "Trying to close text file that has not been opened."},
      {"file_text_read_string", {Real(5)}, "File is not opened for reading."},
      {"file_text_writeln", {Real(5)}, "File not opened for writing."},
      {"file_text_open_from_string",
       {Real(5)},
       "file_text_open_from_string argument 1 incorrect type (number) expecting a String "
       "(KZGS)"},
      {"file_text_open_read",
       {RValue()},
       "file_text_open_read argument 1 incorrect type (undefined) expecting a String (KZGS)"},
      {"filename_dir", {nullText}, "null string passed to filename_dir"},
      {"filename_path", {nullText}, "null string passed to filename_path"},
      {"load_csv", {Real(3)}, "load_csv - parameter should be a filename"},
      {"ini_read_string", {Str("s"), Str("k"), Str("")}, "Trying to read from undefined INI file"},
      {"ini_read_real", {Str("s"), Str("k"), Real(1)}, "Trying to read from undefined INI file"},
      {"ini_section_exists", {Str("s")}, "Trying to read from undefined INI file"},
      {"ini_write_real", {Str("s"), Str("k"), Real(1)}, "Trying to write to undefined INI file"},
      {"ini_write_string", {Str("s"), Str("k"), Str("v")}, "Trying to write to undefined INI file"},
      {"ini_key_delete", {Str("s"), Str("k")}, "Trying to change undefined INI file"},
      {"ini_section_delete", {Str("s")}, "Trying to change undefined INI file"},
      {"date_create_datetime",
       {Real(2000), Real(-2147483648.0), Real(1), Real(0), Real(0), Real(0)},
       "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"},
      {"date_get_year", {}, "date_get_year :: takes 1 arguments"},
  };
  for (Case& c : cases)
    EXPECT_EQ(Invoke(c.name, c.args).error, c.error) << c.name;
}

TEST_F(FileBuiltins, ResultsWhenErrorsAreSuppressed) {
  ErrorSuppressScope quiet;
  EXPECT_EQ(Num(Invoke("ini_read_real", {Str("s"), Str("k"), Real(4.25)})), 4.25);
  EXPECT_EQ(Num(Invoke("load_csv", {Real(3)})), -1);
  EXPECT_EQ(Num(Invoke("file_text_open_from_string", {Real(5)})), -1);
  EXPECT_NE(console_.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
  // An unopened number leaves the result alone; a failed read of an open file gives 0.
  EXPECT_EQ(Invoke("file_bin_read_byte", {Real(9)}).result.Kind(), VALUE_UNDEFINED);
  const double f = Num(Invoke("file_bin_open", {Str("e.bin"), Real(2)}));
  EXPECT_EQ(Num(Invoke("file_bin_read_byte", {Real(f)})), 0);
  Invoke("file_bin_close", {Real(f)});
  EXPECT_TRUE(Error_Occurred());
  Error_ClearOccurred();
}

}  // namespace

}  // namespace file_builtins_test
