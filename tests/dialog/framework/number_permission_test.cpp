// Dialling permission by prefix rules and AllowFlags, and the prefix caches' refresh.
#include "dialog/framework/number_permission.h"

#include <gtest/gtest.h>

#include "tests/dialog/framework/support/test_host.h"

namespace {

class NumberPermission : public testing::Test {
 protected:
  void SetUp() override { TestHostOpen(&host, ""); }
  void TearDown() override { TestHostClose(&host); }
  void Prefixes(const char* outside, const char* international) {
    NumberPrefixStore(NumberPrefixOutsideLine, outside);
    NumberPrefixStore(NumberPrefixInternational, international);
  }
  TestHost host;
};

constexpr AllowFlags kNone = {0, 0, 0, 0};
constexpr AllowFlags kAll = {1, 1, 1, 1};
constexpr AllowFlags kExtOnly = {1, 0, 0, 0};
constexpr AllowFlags kMobile = {1, 1, 0, 0};
constexpr AllowFlags kSpecial = {1, 0, 1, 0};
constexpr AllowFlags kAbroad = {1, 0, 0, 1};
constexpr AllowFlags kAllButExt = {0, 1, 1, 1};

struct Case {
  const char* number;
  AllowFlags flags;
  int32_t expected;
};

void Check(DialogContext* ctx, const std::vector<Case>& cases, const char* plan) {
  for (const Case& c : cases)
    EXPECT_EQ(NumberAllowed(ctx, c.number, &c.flags), c.expected)
        << plan << ": " << c.number << " flags " << c.flags.allow_ext << c.flags.allow_mobile
        << c.flags.allow_special << c.flags.allow_abroad;
}

TEST_F(NumberPermission, OutsideLineZeroInternationalDoubleZero) {
  Prefixes("0", "00");
  Check(&host.ctx,
        {
            {"123", kNone, 1},                                       // internal
            {"0110", kAll, 0},          {"0112", kAll, 0},           // emergency
            {"01180", kSpecial, 1},     {"01180", kAbroad, 0},       // enquiries
            {"0004930", kAbroad, 1},    {"0004930", kMobile, 0},     // abroad
            {"00176123", kMobile, 1},   {"00176123", kSpecial, 0},   // mobile
            {"00151", kMobile, 1},      {"00171", kAbroad, 0},
            {"0019123", kSpecial, 1},   {"0019123", kMobile, 0},     // 018/019
            {"0013", kSpecial, 1},      {"0013", kAbroad, 0},        // 011-014
            {"00900123", kSpecial, 1},  {"00900123", kMobile, 0},
            {"0010", kExtOnly, 1},      {"0030123", kExtOnly, 1},    // national
            {"001", kExtOnly, 1},
            {"0030123", kAllButExt, 0}, {"0123", kAllButExt, 0},     // no external
        },
        "0/00");
  EXPECT_EQ(NumberAllowed(&host.ctx, nullptr, &kAll), 0);
  EXPECT_EQ(NumberAllowed(&host.ctx, "123", nullptr), 0);
}

TEST_F(NumberPermission, EmptyOutsideLinePrefixMakesEveryNumberExternal) {
  Prefixes("", "00");
  Check(&host.ctx,
        {{"112", kAll, 0}, {"0171234", kMobile, 1}, {"0171234", kSpecial, 0},
         {"123", kExtOnly, 1}, {"123", kAllButExt, 0}},
        "none/00");
}

TEST_F(NumberPermission, EmptyInternationalPrefixLeavesAllToAbroad) {
  Prefixes("0", "");
  Check(&host.ctx,
        {{"0030", kAbroad, 1}, {"0030", kExtOnly, 0}, {"00171", kMobile, 0},
         {"00171", kAbroad, 1}, {"0112", kAll, 0}, {"01180", kSpecial, 1},
         {"01180", kAbroad, 0}},
        "0/none");
}

// The numbers people and clients write: judged on the digits the exchange dials.
TEST_F(NumberPermission, NumbersAreJudgedOnTheirDigits) {
  Prefixes("0", "00");
  Check(&host.ctx,
        {
            // Blanks and separators in front of, or inside, the outside-line prefix.
            {" 0900123", kNone, 0},       {" 0900123", kExtOnly, 1},
            {"0 0900123", kExtOnly, 0},   {"0 0900123", kSpecial, 1},
            {"0-0900", kExtOnly, 0},      {"0-0900", kSpecial, 1},
            {"(0) 0900/12.3", kExtOnly, 0},
            {"0 112", kExtOnly, 0},       {"0 112", kAll, 0},      {"0-1-1-0", kAll, 0},
            {"0\t0176 123", kExtOnly, 0}, {"0\t0176 123", kMobile, 1},
            {"0 030 123-45", kExtOnly, 1}, {"12 34", kNone, 1},   // national; internal
            // A leading '+': international, whatever the prefixes.
            {"+49900123", kNone, 0},      {"+49900123", kExtOnly, 0}, {"+49 30 123", kAllButExt, 0},
            {"+49900123", kAbroad, 1},    {"+112", kAbroad, 1},
            // Service codes are skipped, in front and behind the outside-line prefix.
            {"*31#00900", kNone, 0},      {"*31#00900", kExtOnly, 0}, {"*31#00900", kSpecial, 1},
            {"#31#0112", kAll, 0},        {"*31#*43#000049", kMobile, 0}, {"*31#000049", kAbroad, 1},
            {"0*31#0900123", kExtOnly, 0}, {"0#31#112", kAll, 0},  {"*31#+49900", kExtOnly, 0},
            {"*31#+49900", kAbroad, 1},   {"*31#201", kNone, 1},   // internal after the code
            // A '*' or '#' that closes no service code is refused wherever it stands: the
            // rules would read past it, the exchange dials it.
            {"*31", kAll, 0},             {"#", kAll, 0},          {"*0110", kAll, 0},
            {"*0900123", kNone, 0},       {"#0900123", kAll, 0},   {"12*3", kAll, 0},
            {"0301234#", kAll, 0},        {"+49*900", kAll, 0},    {"+49#30", kAbroad, 0},
            // Nothing to dial, or more than digits, '*', '#' and a '+' in front.
            {"", kAll, 0},                {"  ", kAll, 0},         {"*31#", kAll, 0},
            {"+", kAll, 0},               {"-", kAll, 0},          {"0+49", kAll, 0},
            {"0049+1", kAll, 0},          {"0010x", kAll, 0},      {"0301234\r\n", kAll, 0},
            {"0,0900", kAll, 0},          {"0;112", kAll, 0},      {"sip:0900@x", kAll, 0},
            {"123a", kAll, 0},            {"0301234\xB2", kAll, 0},
        },
        "0/00 written");
}

// Right behind the outside-line prefix only closed service codes are skipped: an open
// '*' or '#' there is refused whatever the rights, where the same number without it
// follows its rule.
TEST_F(NumberPermission, OpenCodeBehindThePrefixIsRefused) {
  Prefixes("0", "00");
  for (const char* number : {"0*0900123", "0#0900123", "0*110", "0#110", "0**110", "0*#110", "0*31#*110",
                             "0*31#0#0900123", "0*0030123", "0#00049301", "00*49301", "0030*123", "0*", "0#"}) {
    for (const AllowFlags& flags : {kExtOnly, kSpecial, kAbroad, kMobile, kAll}) {
      EXPECT_EQ(NumberAllowed(&host.ctx, number, &flags), 0)
          << number << " flags " << flags.allow_ext << flags.allow_mobile << flags.allow_special << flags.allow_abroad;
    }
  }
  Check(&host.ctx,
        {{"00900123", kSpecial, 1}, {"00900123", kExtOnly, 0}, {"0*31#0900123", kSpecial, 1},
         {"0*31#0900123", kExtOnly, 0}, {"0#31#030123", kExtOnly, 1}, {"0*31#*43#00049", kAbroad, 1},
         {"0*31#*43#00049", kMobile, 0}, {"0030123", kExtOnly, 1}},
        "0/00 closed codes");
  // Without an outside-line prefix the whole number is external: the same holds.
  Prefixes("", "00");
  Check(&host.ctx, {{"*110", kAll, 0}, {"#0900", kAll, 0}, {"*31#0900", kSpecial, 1}, {"*31#0900", kExtOnly, 0}},
        "none/00");
}

TEST_F(NumberPermission, EmptyCacheLoadsUntilConfiguredThenOnlyReloadChangesIt) {
  Prefixes("", "");
  // Nothing configured: every number is external.
  EXPECT_EQ(NumberAllowed(&host.ctx, "123", &kNone), 0);
  TestHostRun(&host, "INSERT INTO config VALUES ('', 'number_prefix', '9')");
  TestHostRun(&host, "INSERT INTO config VALUES ('', 'number_cc_prefix', '00')");
  EXPECT_EQ(NumberAllowed(&host.ctx, "123", &kNone), 1);     // now internal
  EXPECT_EQ(NumberAllowed(&host.ctx, "90049", &kAbroad), 1);
  TestHostRun(&host, "UPDATE config SET value = '8' WHERE label = 'number_prefix'");
  int before = host.queries;
  EXPECT_EQ(NumberAllowed(&host.ctx, "812", &kExtOnly), 1);  // still "9": internal
  EXPECT_EQ(host.queries, before);
  NumberPrefixesReload(&host.ctx);
  EXPECT_EQ(NumberAllowed(&host.ctx, "8112", &kAll), 0);     // "8" + emergency
  EXPECT_EQ(NumberAllowed(&host.ctx, "912", &kNone), 1);     // internal now
  TestHostRun(&host, "DELETE FROM config");
  NumberPrefixesReload(&host.ctx);
  // Both empty again: every number is external and, without an international
  // prefix, decided by allow_abroad.
  EXPECT_EQ(NumberAllowed(&host.ctx, "812", &kExtOnly), 0);
  EXPECT_EQ(NumberAllowed(&host.ctx, "812", &kAbroad), 1);
  EXPECT_EQ(NumberAllowed(&host.ctx, "112", &kAll), 0);
}

TEST_F(NumberPermission, LongPrefixIsCutToTheCache) {
  Prefixes("01234567890123456789", "");
  EXPECT_EQ(NumberAllowed(&host.ctx, "012345678901234", &kNone), 0);  // begins with the cut prefix
}

}  // namespace
