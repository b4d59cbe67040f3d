// The profile: read-back of every key asked for, typed values with their messages,
// paths against the base folder, secrets and clean-up.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/cipher.h"
#include "common/ini_text.h"
#include "common/profile.h"
#include "common/system.h"
#include "support/log_capture.h"
#include "support/profile_fixture.h"

TEST_F(ProfileTest, TheProfileLiesInTheApplicationDataWhenNoneIsBesideTheProgram) {
  EXPECT_EQ(ProfileResolve(nullptr), 1);
  EXPECT_EQ(std::string(ProfileGetFileName()), ProfilePath());
  char text[64] = "dir/";
  ProfileAppendFileName(text, sizeof text, nullptr);
  EXPECT_STREQ(text, "dir/orva.zrp");
  // Eight bytes hold "dir/", three more characters and the terminator, so "x.zrp" is cut to "x.z".
  char small[8] = "dir/";
  ProfileAppendFileName(small, sizeof small, "x.zrp");
  EXPECT_STREQ(small, "dir/x.z");
}

TEST_F(ProfileTest, AMissingKeyIsAddedAndAPresentOneLeftAlone) {
  WriteProfile("[main]\r\na=1\r\n");
  LogCapture log;
  EXPECT_EQ(ProfileGetInt(nullptr, "b"), 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(ProfileText(), "[main]\r\na=1\r\nb=\r\n");

  struct stat before, after;
  ASSERT_EQ(stat(ProfilePath().c_str(), &before), 0);
  // The pause lets a needless rewrite show as a different modification time, even where file times
  // advance in coarse steps.
  usleep(20000);
  EXPECT_EQ(ProfileGetInt(nullptr, "a"), 1);
  // Section and key are found whatever their case. If they were not, this read would add a new key
  // and the comparisons below would fail.
  EXPECT_EQ(ProfileGetInt("MAIN", "B"), 0);
  ASSERT_EQ(stat(ProfilePath().c_str(), &after), 0);
  // A file replaced by a new one would normally show another inode, and one rewritten in place
  // another modification time, so both are compared.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(ProfileTest, TheFirstReadCreatesTheProfile) {
  char buf[16];
  EXPECT_STREQ(ProfileGetString("spool", "fax.in", buf, sizeof buf), "");
  EXPECT_EQ(ProfileText(), "[spool]\r\nfax.in=\r\n");
}

TEST_F(ProfileTest, LongValuesAreCutForTheCallerOnly) {
  const std::string hundred(100, 'v');
  WriteProfile("[main]\r\nlong=" + hundred + "\r\n");
  const std::string before = ProfileText();
  char buf[32];
  // The 32-byte buffer takes 31 characters and the terminator. The file must keep all 100, so the
  // cut may not find its way back through the read.
  EXPECT_EQ(std::string(ProfileGetString(nullptr, "long", buf, sizeof buf)), hundred.substr(0, 31));
  EXPECT_EQ(ProfileText(), before);
}

TEST_F(ProfileTest, NumbersAndTheirMessages) {
  // Leading digits count and the rest is ignored, so 2M gives 2 and 12abc gives 12. Values beyond
  // 32 bits stop at the nearest limit: 99999999999 becomes 2147483647. A lone 0 is a number, while
  // 00 is reported as none although both give 0.
  WriteProfile(
      "[main]\r\nm=2M\r\nx=abc\r\nz=00\r\nn=12abc\r\nneg=-5\r\nbig=99999999999\r\nlow=-99999999999\r\n"
      "zero=0\r\nplus=+7\r\nu=18446744073709551615\r\nuover=18446744073709551616\r\nuneg=-1\r\n");
  struct Row {
    const char* key;
    int32_t value;
    const char* message;
  } rows[] = {
      {"m", 2, nullptr},
      {"x", 0, "error: config: main.x is not a number"},
      {"z", 0, "error: config: main.z is not a number"},
      {"n", 12, nullptr},
      {"neg", -5, nullptr},
      {"big", INT32_MAX, nullptr},
      {"low", INT32_MIN, nullptr},
      {"zero", 0, nullptr},
      {"plus", 7, nullptr},
      {"missing", 0, nullptr},
  };
  for (const Row& r : rows) {
    // A fresh capture for each row ties the messages to that key alone.
    LogCapture log;
    EXPECT_EQ(ProfileGetInt(nullptr, r.key), r.value) << r.key;
    if (r.message) {
      ASSERT_EQ(log.Lines().size(), 1u) << r.key;
      EXPECT_EQ(log.Lines()[0], r.message);
    } else {
      EXPECT_TRUE(log.Lines().empty()) << r.key;
    }
  }
  // u is 2^64 - 1, the largest value that fits. uover is one more and stays at that limit, while
  // -1 wraps round to the same number.
  EXPECT_EQ(ProfileGetUInt64(nullptr, "u"), UINT64_MAX);
  EXPECT_EQ(ProfileGetUInt64(nullptr, "uover"), UINT64_MAX);
  EXPECT_EQ(ProfileGetUInt64(nullptr, "uneg"), UINT64_MAX);
  // A negative number wraps modulo 2^64, so -5 reads as 18446744073709551611 and not as the limit.
  EXPECT_EQ(ProfileGetUInt64(nullptr, "neg"), static_cast<uint64_t>(-5));
  LogCapture log;
  EXPECT_EQ(ProfileGetUInt64("other", "x"), 0u);
  EXPECT_TRUE(log.Lines().empty());  // a missing key is empty, not a bad number
}

TEST_F(ProfileTest, FlagsAndTheirMessage) {
  WriteProfile("[main]\r\ny=YES\r\nn=No\r\none=1\r\ne=\r\n");
  struct Row {
    const char* key;
    int value;
    bool logged;
  } rows[] = {{"y", 1, false}, {"n", 0, false}, {"one", 0, true}, {"e", 0, false}, {"missing", 0, false}};
  // The words are taken in any case. A 1 is no accepted word, so it gives 0 with a message,
  // whereas an empty or missing value gives 0 silently.
  for (const Row& r : rows) {
    LogCapture log;
    EXPECT_EQ(ProfileGetBool(nullptr, r.key), r.value) << r.key;
    EXPECT_EQ(log.Lines().size(), r.logged ? 1u : 0u) << r.key;
  }
  LogCapture log;
  ProfileGetBool(nullptr, "one");
  EXPECT_EQ(log.Lines().at(0), "error: config: main.one is not 'yes', 'no' or empty");
}

TEST_F(ProfileTest, SettersWriteTheirTextForms) {
  // Any nonzero number is a set flag: 5 is stored as "yes", not as a digit.
  EXPECT_EQ(ProfileSetBool(nullptr, "f", 5), 1);
  EXPECT_EQ(ProfileSetBool(nullptr, "g", 0), 1);
  EXPECT_EQ(ProfileSetInt(nullptr, "i", -42), 1);
  EXPECT_EQ(ProfileSetUInt64("s", "u", UINT64_MAX), 1);
  EXPECT_EQ(ProfileSetString(nullptr, "t", "x y"), 1);
  // A null value removes the key, which is why the g written above is absent from the final text.
  // A null key, next, is refused.
  EXPECT_EQ(ProfileSetString(nullptr, "g", nullptr), 1);
  EXPECT_EQ(ProfileSetString(nullptr, nullptr, "x"), 0);
  // Keys stand in the order they were first set, and a section added after existing text is set
  // off by an empty line.
  EXPECT_EQ(ProfileText(), "[main]\r\nf=yes\r\ni=-42\r\nt=x y\r\n\r\n[s]\r\nu=18446744073709551615\r\n");
}

TEST_F(ProfileTest, PathsAgainstTheBaseFolder) {
  struct Row {
    const char* basedir;
    const char* value;
    const char* path;
  } rows[] = {
      {"/base/", "spool/fax.in", "/base/spool/fax.in"},
      {"/base/", "spool\\fax.in\\", "/base/spool/fax.in/"},
      {"/base/", "/x\\y", "/x\\y"},  // absolute: as it stands
      {"/base", "spool", "/basespool"},
      {"/base/", "", ""},
  };
  for (const Row& r : rows) {
    // Base folder and value are joined as plain text, with no separator put between them: "/base"
    // and "spool" give "/basespool". Backslashes become slashes in relative values only, and an
    // empty value stays empty and does not become the base folder.
    WriteProfile(std::string("[main]\r\nbasedir=") + r.basedir + "\r\n[spool]\r\nfax.in=" + r.value + "\r\n");
    // Each row brings another basedir, so the profile's state is reset after the file is written
    // and before the path is read.
    ProfileResetForTest();
    char buf[PATH_MAX];
    EXPECT_EQ(std::string(ProfileGetPath("spool", "fax.in", buf, sizeof buf)), r.path) << r.value;
  }
  // With no basedir in the profile, the current folder and a slash take its place.
  WriteProfile("[spool]\r\nfax.in=spool/in/\r\n");
  ProfileResetForTest();
  char cwd[PATH_MAX], buf[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(ProfileGetPath("spool", "fax.in", buf, sizeof buf)), std::string(cwd) + "/spool/in/");
}

TEST_F(ProfileTest, SetPathDropsTheProgramFolderWhenABaseFolderIsSet) {
  char program[PATH_MAX], buf[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, program, sizeof program), 1);
  // The module folder already ends in a slash, so the rest is appended directly.
  const std::string inside = std::string(program) + "spool/fax.in/";
  EXPECT_EQ(ProfileSetPath("spool", "fax.in", inside.c_str()), 1);  // no base folder: as it stands
  EXPECT_EQ(std::string(ProfileGetPath("spool", "fax.in", buf, sizeof buf)), inside);

  ProfileSetString(nullptr, "basedir", program);
  ProfileResetForTest();
  EXPECT_EQ(ProfileSetPath("spool", "fax.in", inside.c_str()), 1);
  // The stored text has lost the program folder, and the read below puts basedir back in front, so
  // the caller gets the same absolute path as before.
  EXPECT_NE(ProfileText().find("fax.in=spool/fax.in/\r\n"), std::string::npos);
  EXPECT_EQ(std::string(ProfileGetPath("spool", "fax.in", buf, sizeof buf)), inside);
}

TEST_F(ProfileTest, StructuresByteForByte) {
  const unsigned char block[3] = {0x10, 0xA0, 0xFF};
  EXPECT_EQ(ProfileSetStruct("bin", "b", block, sizeof block), 1);
  // Two hex digits stand for each byte, followed by one check byte. AF is the low byte of the sum:
  // 10 + A0 + FF = 1AF in hex.
  EXPECT_EQ(ProfileText(), "[bin]\r\nb=10A0FFAF\r\n");
  unsigned char out[3] = {};
  EXPECT_EQ(ProfileGetStruct("bin", "b", out, sizeof out), 1);
  EXPECT_EQ(0, memcmp(out, block, sizeof block));
  unsigned char wrongSize[4];
  // Three bytes are stored, so a request for four fails and is not filled in part.
  EXPECT_EQ(ProfileGetStruct("bin", "b", wrongSize, sizeof wrongSize), 0);
  EXPECT_EQ(ProfileGetStruct("bin", "missing", out, sizeof out), 0);
  EXPECT_EQ(ProfileText(), "[bin]\r\nb=10A0FFAF\r\n");  // no read-back
}

TEST_F(ProfileTest, RemoveEmptyKeysOfOneSection) {
  WriteProfile("[main]\r\na=\r\n; note\r\nb=1\r\nc=\"\"\r\nd\r\n[other]\r\ne=\r\n");
  // The null section means [main]. There a=, the quoted empty c and the bare d all count as empty
  // and go; the note stays, and so does the empty e in the other section.
  ProfileRemoveEmptyKeys(nullptr);
  EXPECT_EQ(ProfileText(), "[main]\r\n; note\r\nb=1\r\n[other]\r\ne=\r\n");
}

TEST_F(ProfileTest, NameOfAnotherProfileFile) {
  const std::string other = tmp_.Sub("other.zrp");
  WriteFileBytes(other, "[main]\r\nname=Zentrale M\xFCnchen\r\n");
  EXPECT_STREQ(ProfileGetName(other.c_str()), "Zentrale M\xFCnchen");
  const std::string fresh = tmp_.Sub("fresh.zrp");
  // The named file does not exist yet. Asking for its name creates it with an empty entry, as a
  // read of the own profile does.
  EXPECT_STREQ(ProfileGetName(fresh.c_str()), "");
  EXPECT_EQ(ReadFileBytes(fresh), "[main]\r\nname=\r\n");
}

TEST_F(ProfileTest, APlainSecretIsEncipheredOnItsFirstRead) {
  UseCipher(1);
  WriteProfile("[mail]\r\npassword=abc\r\n");
  char buf[32];
  // This read returns the plain text and also replaces it in the file, so the text is fetched
  // again only afterwards.
  EXPECT_STREQ(ProfileGetSecret("mail", "password", buf, sizeof buf), "abc");
  const std::string text = ProfileText();
  EXPECT_EQ(text.find("abc"), std::string::npos);
  IniDocument doc;
  IniParse(text.data(), text.size(), &doc);
  std::string stored;
  ASSERT_EQ(IniFindValue(doc, "mail", "password", &stored), 1);
  uint8_t block[32];
  ASSERT_EQ(IniStructDecode(stored, block, sizeof block), 1);
  // The last argument 1 deciphers in place. The result must be the whole 32-byte block, "abc"
  // followed by 29 zero bytes.
  CipherBuffer(CipherSecretKey(), 16, block, sizeof block, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 32), std::string("abc") + std::string(29, '\0'));
  // The next read takes the enciphered form and leaves the file as it is.
  EXPECT_STREQ(ProfileGetSecret("mail", "password", buf, sizeof buf), "abc");
  EXPECT_EQ(ProfileText(), text);
}

TEST_F(ProfileTest, SecretSettersAndRefusals) {
  UseCipher(1);
  char buf[32];
  // An empty secret is stored as an empty value and not as an enciphered block.
  EXPECT_EQ(ProfileSetSecret(nullptr, "pin", ""), 1);
  EXPECT_EQ(ProfileText(), "[main]\r\npin=\r\n");
  EXPECT_STREQ(ProfileGetSecret(nullptr, "pin", buf, sizeof buf), "");

  // 31 characters and the terminator fill the 32-byte block exactly, so this is the longest secret
  // that can be stored.
  const std::string longest(31, 's');
  EXPECT_EQ(ProfileSetSecret(nullptr, "pin", longest.c_str()), 1);
  EXPECT_EQ(std::string(ProfileGetSecret(nullptr, "pin", buf, sizeof buf)), longest);
  const std::string before = ProfileText();
  {
    LogCapture log;
    EXPECT_EQ(ProfileSetSecret(nullptr, "pin", std::string(32, 's').c_str()), 0);  // refused, not cut
    EXPECT_EQ(ProfileText(), before);
    // The buffer starts as "x" to show that a refusal empties it and does not leave old content
    // behind.
    char small[8] = "x";
    EXPECT_STREQ(ProfileGetSecret(nullptr, "pin", small, sizeof small), "");  // does not fit: refused
    // One line comes from the refused write and one from the refused read. Neither may quote the
    // secret, which the search for a run of s checks.
    EXPECT_EQ(log.Lines().size(), 2u);
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("sss"), std::string::npos);
  }
  {
    LogCapture log;
    UseCipher(1, 0x77);  // another installation's key
    EXPECT_STREQ(ProfileGetSecret(nullptr, "pin", buf, sizeof buf), "");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "error: config: main.pin cannot be deciphered with this key");
  }
  {
    // A plain value of 32 characters leaves no room for the terminator. It is neither returned nor
    // enciphered, and the file keeps it as it was typed.
    WriteProfile("[main]\r\npin=" + std::string(32, 'p') + "\r\n");
    LogCapture log;
    EXPECT_STREQ(ProfileGetSecret(nullptr, "pin", buf, sizeof buf), "");
    EXPECT_EQ(ProfileText(), "[main]\r\npin=" + std::string(32, 'p') + "\r\n");
  }
}

TEST_F(ProfileTest, SecretsWaitForACipherKey) {
  WriteProfile("[mail]\r\npassword=abc\r\n");
  LogCapture log;
  char buf[32] = "x";
  // No cipher is set up in this test. Even a secret that stands in plain text is then withheld,
  // and the file is not touched.
  EXPECT_STREQ(ProfileGetSecret("mail", "password", buf, sizeof buf), "");
  EXPECT_EQ(ProfileSetSecret("mail", "other", "abc"), 0);
  EXPECT_EQ(ProfileText(), "[mail]\r\npassword=abc\r\n");
  EXPECT_TRUE(log.Contains("error: config: mail.password: no cipher key for secrets"));
}
