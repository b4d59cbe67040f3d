// String list: owning and borrowed storage, duplicate refusal, growth steps, running
// out of memory, and the quote-aware tokenizer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/strlist.h"

namespace {

// Copies the texts, so the result stays valid after StrListFree. The items must be real, non-null
// strings; the borrowed list of numbers in the capacity test could not go through here.
std::vector<std::string> Items(const StrList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < StrListCount(&list); ++i) out.emplace_back(StrListGet(&list, i));
  return out;
}

}  // namespace

TEST(StrList, OwningListCopiesAndFrees) {
  StrList list;
  StrListInit(&list, 1, 0);
  char text[] = "info";
  ASSERT_EQ(StrListAdd(&list, text), 1);
  text[0] = 'X';  // the list kept its own copy
  EXPECT_STREQ(StrListGet(&list, 0), "info");
  EXPECT_NE(StrListGet(&list, 0), text);
  // Freeing brings the record back to its state after StrListInit: no storage and the first growth
  // step, with the ownership kept. That is why the next add needs no new init.
  StrListFree(&list);
  EXPECT_EQ(StrListCount(&list), 0);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(list.growStep, 16);
  EXPECT_EQ(StrListOwns(&list), 1);
  // A freed list is reusable.
  EXPECT_EQ(StrListAdd(&list, "again"), 1);
  StrListFree(&list);
}

TEST(StrList, BorrowedListStoresPointersAndLeavesThemOnFree) {
  std::string a = "sales";
  StrList list;
  StrListInit(&list, 0, 0);
  ASSERT_EQ(StrListAdd(&list, a.c_str()), 1);
  // Compares addresses, not text: a borrowed list hands back the caller's own pointer, so the
  // caller's string must outlive its use in the list.
  EXPECT_EQ(StrListGet(&list, 0), a.c_str());
  StrListFree(&list);
  EXPECT_EQ(a, "sales");  // the caller's text is untouched (ASan would catch a free)
  EXPECT_EQ(StrListOwns(&list), 0);
}

// Whether a second item is accepted after a first one, per kind of list.
TEST(StrList, DuplicateRefusal) {
  // Two named arrays are sure to have different addresses, while two equal literals could share
  // one. The borrowed rows depend on this, because such a list compares pointers and ignores the
  // text even with the no-case flag.
  static const char kInfo[] = "info";
  static const char kInfoOther[] = "info";  // equal text, other address
  struct Case {
    const char* name;
    int owns, flags;
    const char* first;
    const char* second;
    // Refusal needs the unique flag. Without it an owning list accepts a second item even though
    // StrListContains already reports it as present.
    int addsSecond;
    int containsSecond;  // StrListContains(second) after adding only the first
  } cases[] = {
      {"borrowed unique, same pointer", 0, StrListUnique, kInfo, kInfo, 0, 1},
      {"borrowed unique, equal text elsewhere", 0, StrListUnique, kInfo, kInfoOther, 1, 0},
      {"borrowed nocase+unique, equal text elsewhere", 0, 3, kInfo, kInfoOther, 1, 0},
      {"owning flags 3, other case", 1, 3, "info", "INFO", 0, 1},
      {"owning flags 1, other case", 1, 1, "info", "INFO", 1, 0},
      {"owning flags 1, equal text", 1, 1, "info", "info", 0, 1},
      {"owning flags 3, Latin-1 letters compare exactly", 1, 3, "\xE4rger", "\xC4rger", 1, 0},
      {"owning flags 3, prefix is not equal", 1, 3, "info", "INF", 1, 0},
      {"owning flags 3, longer is not equal", 1, 3, "info", "INFOS", 1, 0},
      {"owning nocase alone accepts duplicates", 1, StrListNoCase, "info", "INFO", 1, 1},
      {"owning without flags accepts duplicates", 1, 0, "info", "info", 1, 1},
      {"owns 2 finds nothing equal", 2, StrListUnique, kInfo, kInfo, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrList list;
    StrListInit(&list, c.owns, c.flags);
    ASSERT_EQ(StrListAdd(&list, c.first), 1);
    // Must run before the second add, which could store the item and make it found in every case.
    EXPECT_EQ(StrListContains(&list, c.second), c.containsSecond);
    EXPECT_EQ(StrListAdd(&list, c.second), c.addsSecond);
    EXPECT_EQ(StrListCount(&list), 1 + c.addsSecond);
    StrListFree(&list);
  }
}

TEST(StrList, NullArgumentsAndOutOfRangeIndexes) {
  StrList list;
  StrListInit(&list, 1, 0);
  EXPECT_EQ(StrListAdd(nullptr, "x"), 0);
  EXPECT_EQ(StrListAdd(&list, nullptr), 0);
  EXPECT_EQ(StrListCount(nullptr), 0);
  // -1 keeps a null list apart from a borrowed (0) and an owning (1) one.
  EXPECT_EQ(StrListOwns(nullptr), -1);
  EXPECT_EQ(StrListContains(nullptr, "x"), 0);
  EXPECT_EQ(StrListContains(&list, nullptr), 0);
  StrListInit(nullptr, 1, 0);
  StrListFree(nullptr);
  ASSERT_EQ(StrListAdd(&list, "a"), 1);
  ASSERT_EQ(StrListAdd(&list, "b"), 1);
  // Two items make 0 and 1 the valid indexes. Index 2 still lies inside the first capacity of 16,
  // so this shows that the limit is the count and not the capacity.
  for (int index : {-1, 2, 1000}) EXPECT_EQ(StrListGet(&list, index), nullptr) << index;
  EXPECT_EQ(StrListGet(nullptr, 0), nullptr);
  EXPECT_STREQ(StrListGet(&list, 1), "b");
  StrListFree(&list);
}

// Each growth adds the current step and then doubles it up to the cap: 0 + 16 = 16, 16 + 32 = 48,
// 48 + 64 = 112. From 8176 on, 8192 slots are added each time, giving 16368, 24560 and 32752.
TEST(StrList, CapacityGrowsByDoublingStepsCappedAt8192) {
  // Capacity after the item that first needs it: 1 -> 16, 17 -> 48, 49 -> 112, ...
  static const int kCapacities[] = {16, 48, 112, 240, 496, 1008, 2032, 4080, 8176, 16368, 24560, 32752};
  StrList list;
  // The list has to be borrowed: the items below are plain numbers, and an owning list would try
  // to copy text from those addresses.
  StrListInit(&list, 0, 0);
  int added = 0;
  int previousCapacity = 0;
  for (int expected : kCapacities) {
    // Adds just one item more than the previous capacity holds, so each round forces a single
    // growth. Numbering starts at 1 because 0 would be a null pointer, which StrListAdd refuses.
    while (added < previousCapacity + 1) {
      // A borrowed list may hold offsets stored as pointer-sized values.
      ASSERT_EQ(StrListAdd(&list, reinterpret_cast<const char*>(static_cast<uintptr_t>(added + 1))), 1);
      ++added;
    }
    EXPECT_EQ(list.capacity, expected) << "after item " << added;
    previousCapacity = list.capacity;
  }
  EXPECT_EQ(list.growStep, 8192);
  EXPECT_EQ(StrListGet(&list, added - 1), reinterpret_cast<const char*>(static_cast<uintptr_t>(added)));
  StrListFree(&list);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVA_ALLOCATOR_ABORTS_ON_EXHAUSTION 1
#endif

// With the address space capped, adds are eventually refused; the list keeps every item
// it accepted, takes smaller items again and frees cleanly.
TEST(StrList, RunningOutOfMemoryRefusesTheItemAndKeepsTheList) {
#ifdef ORVA_ALLOCATOR_ABORTS_ON_EXHAUSTION
  GTEST_SKIP() << "the sanitizer allocator aborts instead of returning null";
#else
  for (int owns : {0, 1}) {
    SCOPED_TRACE(owns ? "owning" : "borrowed");
    // The memory limit applies to a whole process and its hard part cannot normally be raised
    // again, so only a child gets it. The child reports through its exit code, with a different
    // number for each kind of failed check.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit limit = {128u << 20, 128u << 20};  // far above this program, far below the loop
      long pages = 0;
      FILE* statm = fopen("/proc/self/statm", "r");
      // RLIMIT_AS counts all mapped address space, so the pages already in use are added to the
      // 128 MB.
      if (statm && fscanf(statm, "%ld", &pages) == 1) limit.rlim_cur = limit.rlim_max += pages * sysconf(_SC_PAGESIZE);
      if (statm) fclose(statm);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
      std::string big(owns ? (1u << 20) : 1, 'x');  // owning: 1 MB copies; borrowed: slots only
      StrList list;
      StrListInit(&list, owns, 0);
      int added = 0;
      while (StrListAdd(&list, big.c_str()) == 1) {
        // Stops the loop if the limit has no effect. With 8-byte pointers, 128 MB holds only about
        // 17 million borrowed slots, far below this bound.
        if (++added > 100000000) _exit(11);
      }
      // A refused add must not be counted, nor leave a capacity smaller than the count.
      if (StrListCount(&list) != added || list.count > list.capacity) _exit(12);
      if (owns && strcmp(StrListGet(&list, added - 1), big.c_str()) != 0) _exit(13);
      if (!owns && StrListGet(&list, added - 1) != big.c_str()) _exit(13);
      StrListFree(&list);  // releases everything: the list takes items again
      if (StrListAdd(&list, "small") != 1 || StrListCount(&list) != 1) _exit(14);
      StrListFree(&list);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
#endif
}

// A quote opens a quoted token only at the token's start, so ab"c,d" splits into ab"c and d". The
// closing quote ends the token even with no delimiter after it: "ab"cd gives ab and cd. Runs of
// delimiters produce no empty tokens, but an empty pair of quotes does.
TEST(SplitTokens, Table) {
  struct Case {
    const char* text;
    // A set of single bytes, each of which separates; null means the text is not split at all.
    const char* delimiters;
    std::vector<std::string> tokens;
  } cases[] = {
      {"\"sales, north\" info;;fax", ", ;", {"sales, north", "info", "fax"}},
      {"a,b,c", ",", {"a", "b", "c"}},
      {",,a,,b,,", ",", {"a", "b"}},
      {";; ,", ", ;", {}},
      {"", ",", {}},
      {"x", nullptr, {"x"}},
      {"a b,c", nullptr, {"a b,c"}},
      {"''", ",", {""}},
      {"\"\"", ",", {""}},
      {"a,\"\",b", ",", {"a", "", "b"}},
      {"'it, \"is\"' x", ", ", {"it, \"is\"", "x"}},
      {"\"open, to the end", ",", {"open, to the end"}},
      {"'", ",", {""}},
      {"ab\"c,d\"", ",", {"ab\"c", "d\""}},
      {"\"ab\"cd,e", ",", {"ab", "cd", "e"}},
      {"\"ab\",cd", ",", {"ab", "cd"}},
      {"a\"b", "\"", {"a", "b"}},
      {"\xE4pfel;\xFC", ";", {"\xE4pfel", "\xFC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text <") + c.text + ">");
    StrList list;
    // SplitTokens sets up the record itself without reading it, so a list that still holds items
    // must be freed before it is passed in again.
    memset(&list, 0x5A, sizeof list);  // an uninitialised record is fine
    EXPECT_EQ(SplitTokens(&list, c.text, c.delimiters), static_cast<int>(c.tokens.size()));
    EXPECT_EQ(Items(list), c.tokens);
    EXPECT_EQ(StrListOwns(&list), 1);
    EXPECT_EQ(list.flags, 0);
    StrListFree(&list);
  }
}

TEST(SplitTokens, NullArguments) {
  EXPECT_EQ(SplitTokens(nullptr, "a,b", ","), 0);
  StrList list;
  memset(&list, 0x5A, sizeof list);
  // Null text still initialises the record, so the caller can use the list whatever the result.
  EXPECT_EQ(SplitTokens(&list, nullptr, ","), 0);
  EXPECT_EQ(StrListCount(&list), 0);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(StrListOwns(&list), 1);
}
