// Who may use the call-through service: registered numbers, callers with the access PIN
// (and their registration), and the refusals with their row texts and prompts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/mervola/mervola_dialog.h"
#include "standins/host/host_db.h"
#include "tests/dialog/mervola/support/mervola_fixture.h"

namespace {

// Runs scripted calls through the call-through dialog and checks who gets as far as a connection.
// Each test seeds the mervola table and the PIN setting, queues the caller's keys, runs the call
// and then reads what was played, the host's events, the log and the table rows. Caller 0555 has
// no row and so meets the PIN check, while 0301 is given one. The row here, keyed '*', is the
// template for callers without their own row; it carries a last number, 0499, so that tests can
// tell whether that number leaks into a call or a new row.
const char* const kTemplate = "INSERT INTO mervola VALUES ('*', '0499', '', 'yes', 'yes', '', '', '');";

// Gives the last n items. The std::min keeps the start inside the list, so a run with fewer items
// gives the whole list and fails the comparison instead of reading before begin().
std::vector<std::string> Tail(const std::vector<std::string>& list, size_t n) {
  return std::vector<std::string>(list.end() - static_cast<long>(std::min(n, list.size())), list.end());
}

struct RefusalCase {
  const char* name;
  // SQL appended to the clean-up statements; empty leaves the mervola table without a template.
  const char* seed;
  // Empty means the setting isn't written at all.
  const char* pin;
  std::vector<std::string> entries;
  const char* rowText;
  std::vector<std::string> lastPlayed;
  // How often p_pin_wrong must be played, which is once per wrong entry.
  int pinWrong;
};

TEST_F(MervolaTest, RefusedCallersHearWhyAndAreHungUpOn) {
  const RefusalCase cases[] = {
      {"no template", "", "4711", {}, "DB-Fehler: mervola.* fehlt", {"p_system_down", "@500", "p_bye", "@1000"}, 0},
      {"no PIN set", kTemplate, "", {}, "Anrufende Nummer unbekannt",
       {"p_system_denied", "@500", "p_bye", "@1000"}, 0},
      {"wrong PIN three times", kTemplate, "4711", {"1111", "4712", "47"}, "Zugangsnummer falsch",
       {"p_pin_wrong", "@500", "p_bye", "@1000"}, 3},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so rows and the PIN left by the case before must go first; a
    // leftover log row would break the one-row check below.
    Sql(std::string("DELETE FROM mervola; DELETE FROM logfile; DELETE FROM config WHERE label = 'mervola_pin';") +
        c.seed);
    if (c.pin[0]) Config("mervola_pin", c.pin);
    HostCall call = MakeCall("0555", "100", {});
    for (const std::string& entry : c.entries) AddKeys(&call, entry);
    AddKeys(&call, "0401");  // never read: the dialog is over
    MervolaRun run = Run(call);
    // Nothing stands before the '|' because the call ended before a target was entered.
    EXPECT_EQ(LogRows(), std::vector<std::string>{std::string("|Mervola (eingehend): ") + c.rowText});
    EXPECT_EQ(Tail(run.played, 4), c.lastPlayed);
    EXPECT_EQ(std::count(run.played.begin(), run.played.end(), "p_pin_wrong"), c.pinWrong);
    // WaitPlayed has to come before HangUp, or the caller would be cut off before hearing the
    // reason.
    EXPECT_EQ(Tail(run.events, 3), (std::vector<std::string>{"WaitPlayed", "HangUp", "Start returned 0"}));
    // One PIN prompt per entry: none in the first two cases, which are refused before asking, and
    // three in the last, so there is no fourth try.
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "p_enter_pin"), static_cast<long>(c.entries.size()));
  }
}

struct PinCase {
  const char* pin;
  // Holds single keys, so a case can also send a letter; an empty list means '#' alone.
  std::vector<char> keys;  // the first entry, '#' added
  bool accepted;
};

TEST_F(MervolaTest, ThePinMustMatchExactly) {
  const PinCase cases[] = {
      {"4711", {'4', '7', '1', '1'}, true},
      {"4711", {'4', '7', '1', '1', '0'}, false},
      {"4711", {'4', '7', '1'}, false},
      {"4711", {'5', '7', '1', '1'}, false},
      {"4711", {}, false},
      {"12A", {'1', '2', 'a'}, false},
      {"12A", {'1', '2', 'A'}, true},
      {"*", {'*'}, false},  // '*' clears the entry
      // An entry keeps its first 15 keys.
      {"123456789012345", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7'}, true},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(std::string(c.pin) + " / " + std::string(c.keys.begin(), c.keys.end()));
    Sql(std::string("DELETE FROM mervola; DELETE FROM config WHERE label = 'mervola_pin';") + kTemplate);
    Config("mervola_pin", c.pin);
    HostCall call = MakeCall("0555", "100", {"connect ok"});
    // The keys must be queued before '#' and before the next entry, since the script is read in
    // order.
    for (char key : c.keys) call.script.keys.push_back(ScriptKey{ScriptKey::Key, key});
    call.script.keys.push_back(ScriptKey{ScriptKey::Key, '#'});
    AddKeys(&call, "0401");  // the target, or else the second (wrong) PIN
    MervolaRun run = Run(call);
    // Only an accepted PIN makes 0401 the target, so the connection itself is the proof of
    // acceptance.
    EXPECT_EQ(Contains(run.events, "Connect 0401 20 ok"), c.accepted);
    EXPECT_EQ(Contains(run.played, "p_pin_wrong"), !c.accepted);
    // The PIN must not appear in the log, whether it was accepted or not.
    for (const std::string& line : run.log) EXPECT_EQ(line.find(c.pin), std::string::npos) << line;
  }
}

// Tests the comparison by itself, without a call. Two empty texts count as equal, so refusing
// calls when no PIN is set has to happen before this function is used, as the "no PIN set" case
// above checks.
TEST(MervolaPinEqual, ComparesWholeTexts) {
  struct {
    const char* entered;
    const char* expected;
    int32_t equal;
  } cases[] = {
      {"4711", "4711", 1}, {"4711", "4712", 0}, {"5711", "4711", 0}, {"471", "4711", 0},
      {"47111", "4711", 0}, {"", "", 1},      {"", "4711", 0},     {"123456789012345", "123456789012345", 1},
  };
  for (const auto& c : cases) {
    // The buffers must hold the longest case, 15 characters and the terminator.
    char entered[MervolaPinSize] = {};
    char expected[MervolaPinSize] = {};
    // Bytes behind the terminators differ: only the texts count.
    memset(entered, 'x', sizeof entered);
    memset(expected, 'y', sizeof expected);
    // Must follow the fills: the copy puts the text and its terminator over them. For "4711" the
    // buffers then match up to the terminator and differ after it, so comparing all the bytes
    // would wrongly give 0.
    strcpy(entered, c.entered);
    strcpy(expected, c.expected);
    EXPECT_EQ(MervolaPinEqual(entered, expected, MervolaPinSize), c.equal) << c.entered << " / " << c.expected;
  }
}

// Adds the template and a PIN to the base fixture. Automatic registration is left unset, and the
// tests that need it switch it on themselves.
class MervolaAutoEntryTest : public MervolaTest {
 protected:
  void SetUp() override {
    MervolaTest::SetUp();
    Sql(kTemplate);
    Config("mervola_pin", "4711");
  }
  // Gives the whole table as '|'-joined rows. The order is fixed by the key: an empty one first,
  // then '*', then digits.
  std::vector<std::string> MervolaRows() {
    return Rows("SELECT * FROM mervola ORDER BY phone_remote",
                {"phone_remote", "phone_last", "exec_callback", "allow_callback", "allow_ext", "allow_mobile",
                 "allow_special", "allow_abroad"});
  }
};

TEST_F(MervolaAutoEntryTest, RightPinRegistersTheCallerWithTheTemplateValues) {
  Config("mervola_autoentry", "yes");
  HostCall call = MakeCall("0555", "100", {"connect ok"});
  AddKeys(&call, "4711");
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  // Registered: the callback switch is offered and the target is remembered.
  EXPECT_GE(FindRun(run.played, {"p_enter_phone", "@500", "p_redial", "@500", "p_callback_on"}), 0);
  // The new row takes over the template's permissions but has 0401, the number just dialled, as
  // its last number; the template keeps 0499.
  EXPECT_EQ(MervolaRows(), (std::vector<std::string>{"*|0499||yes|yes|||", "0555|0401||yes|yes|||"}));
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
}

TEST_F(MervolaAutoEntryTest, WithoutAutoEntryTheCallerStaysUnregistered) {
  HostCall call = MakeCall("0555", "100", {"connect ok"});
  AddKeys(&call, "4711");
  AddKeys(&call, "");      // empty: no redial for an unregistered caller
  AddKeys(&call, "1");     // callback off: refused
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  // The template's last number is still offered, but never dialled.
  EXPECT_GE(FindRun(run.played, {"p_enter_phone", "@500", "p_redial"}), 0);
  EXPECT_FALSE(Contains(run.played, "p_callback_on"));
  EXPECT_GE(FindRun(run.played, {"p_no_digits_entered", "@1000", "p_enter_phone"}), 0);
  EXPECT_GE(FindRun(run.played, {"1", "p_choice_denied", "@500"}), 0);
  EXPECT_FALSE(Contains(run.events, "Connect 0499 20 ok"));
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  // The dialled 0401 must not be written to the template either, since unregistered callers share
  // that row.
  EXPECT_EQ(MervolaRows(), std::vector<std::string>{"*|0499||yes|yes|||"});
}

TEST_F(MervolaAutoEntryTest, AFailedRegistrationLeavesTheCallerUnregistered) {
  Config("mervola_autoentry", "yes");
  // Makes the dialog's own insert fail, so the caller has given the right PIN but gets no row.
  HostDbInjectFault(HostDatabase(host_), "INSERT INTO [mervola]*", 0, 1);
  HostCall call = MakeCall("0555", "100", {"connect ok"});
  AddKeys(&call, "4711");
  AddKeys(&call, "2");
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  // Refusing the callback choice shows that the caller is treated as unregistered, yet the call
  // below still goes through.
  EXPECT_GE(FindRun(run.played, {"2", "p_choice_denied", "@500"}), 0);
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
  EXPECT_EQ(MervolaRows(), std::vector<std::string>{"*|0499||yes|yes|||"});
}

// A caller without a number, or with the template's key as its number, owns no row:
// it is asked for the PIN and is never registered.
TEST_F(MervolaAutoEntryTest, NoNumberAndTheTemplateKeyOwnNoRow) {
  Config("mervola_autoentry", "yes");
  // A row with an empty key and every permission: if a missing number were looked up like any
  // other, it would match this row and skip the PIN.
  Sql("INSERT INTO mervola VALUES ('', '', '', 'yes', 'yes', 'yes', 'yes', 'yes');");
  for (const char* caller : {"", "*"}) {
    SCOPED_TRACE(caller);
    HostCall call = MakeCall(caller, "100", {"connect ok"});
    AddKeys(&call, "4711");
    AddKeys(&call, "2");
    AddKeys(&call, "0401");
    MervolaRun run = Run(call);
    EXPECT_TRUE(Contains(run.played, "p_enter_pin"));
    EXPECT_GE(FindRun(run.played, {"2", "p_choice_denied", "@500"}), 0);
    EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
    // Neither call may change a last number, so the same two rows are expected after both rounds.
    EXPECT_EQ(MervolaRows(), (std::vector<std::string>{"|||yes|yes|yes|yes|yes", "*|0499||yes|yes|||"}));
  }
}

TEST_F(MervolaTest, ARegisteredCallerNeedsNoPin) {
  // No PIN is set here, so a caller taken for unregistered would be refused; the connection can
  // only come from this row.
  Sql("INSERT INTO mervola VALUES ('0301', '', '', '', 'yes', '', '', '');");  // no template either
  HostCall call = MakeCall("0301", "100", {"connect ok"});
  AddKeys(&call, "0401");
  MervolaRun run = Run(call);
  EXPECT_FALSE(Contains(run.played, "p_enter_pin"));
  EXPECT_TRUE(Contains(run.events, "Connect 0401 20 ok"));
}

}  // namespace
