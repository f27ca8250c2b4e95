// The dialog host's zenity back end, run against a stand-in program that records its argument
// vector and answers as scripted; and the responder, which never blocks.
#include "platform/dialog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

class ZenityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DialogHost_SetZenityProgram(ZENITY_STUB);
    DialogHost_SetBackend(DialogBackend::Zenity);
    DialogHost_SetLog([](const char* line) { Lines() += line; });
    Lines().clear();
    setenv("STUB_RECORD", dir_.file("argv").c_str(), 1);
    unsetenv("STUB_ANSWER");
    unsetenv("STUB_EXIT");
    unsetenv("STUB_CRASH");
    unsetenv("STUB_SLEEP");
  }
  void TearDown() override {
    DialogHost_SetBackend(DialogBackend::Responder);
    DialogHost_SetZenityProgram(nullptr);
    DialogHost_SetLog(nullptr);
    unsetenv("STUB_RECORD");
  }
  static std::string& Lines() {
    static std::string lines;
    return lines;
  }
  // The stub's argument vector, one element per line.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> out;
    std::string all = test::ReadFile(dir_.file("argv"));
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(all.substr(start, nl - start));
    return out;
  }
  test::TempDir dir_;
};

TEST_F(ZenityTest, HostileTextIsOneElementAndNeverAnOption) {
  const std::string hostile = "\"; rm -rf ~ $(x) --help";
  DialogRequest r;
  r.kind = DialogKind::Question;
  r.title = "Game";
  r.prompt = hostile;
  setenv("STUB_EXIT", "0", 1);
  EXPECT_TRUE(DialogHost_RunModal(r).ok);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--question", "--no-markup", "--title=Game",
                                                  "--text=" + hostile}));
  // The input dialog takes markup in its prompt: the markup characters arrive escaped.
  r.kind = DialogKind::Input;
  r.prompt = "<b>a & b</b> --help";
  r.defaultText = "--x";
  setenv("STUB_ANSWER", "typed; $(x)", 1);
  const DialogAnswer a = DialogHost_RunModal(r);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "typed; $(x)");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--entry", "--title=Game",
                                                  "--text=&lt;b&gt;a &amp; b&lt;/b&gt; --help",
                                                  "--entry-text=--x"}));
}

TEST_F(ZenityTest, ExitCodesAndCrash) {
  DialogRequest r;
  r.kind = DialogKind::Input;
  setenv("STUB_ANSWER", "ignored", 1);
  setenv("STUB_EXIT", "1", 1);
  DialogAnswer a = DialogHost_RunModal(r);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "");
  EXPECT_EQ(Lines(), "");
  setenv("STUB_EXIT", "5", 1);
  EXPECT_FALSE(DialogHost_RunModal(r).ok);
  setenv("STUB_CRASH", "1", 1);
  a = DialogHost_RunModal(r);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(Lines().find("answering Cancel"), std::string::npos) << Lines();
  // A program that cannot be started is a Cancel too.
  DialogHost_SetZenityProgram("/nonexistent/zenity");
  EXPECT_FALSE(DialogHost_ZenityAvailable());
  EXPECT_FALSE(DialogHost_RunModal(r).ok);
}

TEST_F(ZenityTest, FileDialogs) {
  DialogRequest r;
  r.kind = DialogKind::SaveFile;
  r.prompt = "Save as";
  r.folder = "/home/p";
  r.defaultText = "level";
  r.filter = "Images|*.png;*.jpg|Text|*.txt";
  setenv("STUB_ANSWER", "/home/p/chosen", 1);
  DialogAnswer a = DialogHost_RunModal(r);
  EXPECT_EQ(a.text, "/home/p/chosen.png");  // the extension stops at ';'
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--file-selection", "--title=Save as", "--save",
                                                  "--confirm-overwrite", "--filename=/home/p/level",
                                                  "--file-filter=Images | *.png *.jpg",
                                                  "--file-filter=Text | *.txt"}));
  setenv("STUB_ANSWER", "/home/p/named.dat", 1);
  EXPECT_EQ(DialogHost_RunModal(r).text, "/home/p/named.dat");
  r.kind = DialogKind::OpenFile;
  setenv("STUB_ANSWER", "/home/p/x", 1);
  EXPECT_EQ(DialogHost_RunModal(r).text, "/home/p/x");   // open never appends
  EXPECT_EQ(Recorded()[2], "--filename=/home/p/level");  // no --save for open
}

TEST_F(ZenityTest, AsynchronousChildIsPolledWithoutBlocking) {
  DialogRequest r;
  r.kind = DialogKind::Input;
  setenv("STUB_SLEEP", "300", 1);
  setenv("STUB_ANSWER", "late", 1);
  const int handle = DialogHost_ShowAsync(r);
  DialogAnswer a;
  EXPECT_FALSE(DialogHost_PollAsync(handle, &a));  // the child still sleeps: no wait
  int polls = 1;
  while (!DialogHost_PollAsync(handle, &a) && polls < 1000) {
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(polls, 1);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "late");
  // A child still open at shut-down is killed and reaped: no child is left to wait for.
  setenv("STUB_SLEEP", "60000", 1);
  DialogHost_ShowAsync(r);
  DialogHost_Shutdown();
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(DialogText, CutsOnCharacterBoundaries) {
  // 258 ASCII bytes and a two-byte character: the character does not fit in 259.
  const std::string name = std::string(258, 'a') + "\xC3\xA9";
  EXPECT_EQ(Zenity_FileName("/d", name), "/d/" + std::string(258, 'a'));
  EXPECT_EQ(Utf8_CutChars("\xC3\xA9\xC3\xA9x", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(Utf8_CutBytes("ab\xE2\x82\xAC", 4), "ab");
}

TEST(DialogResponder, QueuedAnswersThenSafeDefaults) {
  DialogResponder_Reset();
  DialogHost_SetBackend(DialogBackend::Responder);
  DialogRequest r;
  r.kind = DialogKind::Question;
  DialogResponder_Queue(true);
  EXPECT_TRUE(DialogHost_RunModal(r).ok);
  EXPECT_FALSE(DialogHost_RunModal(r).ok);  // No
  r.kind = DialogKind::Message;
  EXPECT_TRUE(DialogHost_RunModal(r).ok);  // OK
  r.kind = DialogKind::OpenFile;
  const DialogAnswer a = DialogHost_RunModal(r);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "");  // never a path nobody queued
  EXPECT_EQ(DialogResponder_Seen().size(), 4u);
  DialogResponder_Reset();
}

}  // namespace
