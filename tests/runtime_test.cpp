// Messages and error context, the name pool, accounted memory and field
// scanning.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "child.h"
#include "e2e.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/parallel.h"
#include "run/main.h"

namespace {

// ---------------------------------------------------------------------------
// Error context

struct ContextCase {
  const char *name;
  void (*raise)();
  const char *err;
};

// The lambdas capture nothing, so they convert to plain function pointers. Each runs through its
// own child::run call, because error_msg ends the process and because a case such as "before any
// context" needs the context untouched by the cases above it.
const ContextCase CONTEXT_CASES[] = {
    {"input file",
     [] {
       set_context(Context::input_file, "cases.txt");
       line = 7;
       error_msg("status expected");
     },
     "Input file cases.txt, line 7:\nstatus expected\n"},
    {"parameter file",
     [] {
       set_context(Context::parameter_file, "p.txt");
       line = 3;
       error_msg("m");
     },
     "Parameter file p.txt, line 3:\nm\n"},
    {"command line ignores a recorded name",
     [] {
       set_context(Context::parameter_file, "p.txt");
       // The expected text holds neither p.txt nor q.txt: in the command line context the prefix
       // has no name and no line number, even when a name was passed.
       set_context(Context::command_line, "q.txt");
       error_msg("m");
     },
     "Command line:\nm\n"},
    {"unnamed switch keeps the earlier name",
     [] {
       set_context(Context::parameter_file, "p.txt");
       // A null name must not clear the recorded one. After two switches with null, p.txt still
       // appears, now under the words of the input file context.
       set_context(Context::command_line, nullptr);
       set_context(Context::input_file, nullptr);
       line = 2;
       error_msg("m");
     },
     "Input file p.txt, line 2:\nm\n"},
    {"unprintable bytes are shown escaped",
     [] {
       set_context(Context::parameter_file, "p\x01.txt");
       line = 1;
       // The two bytes C3 A4 form a valid UTF-8 character and pass unchanged. The byte order mark
       // EF BB BF and the lone FF would be invisible or invalid on a terminal, so they come out as
       // \x escapes.
       error_msg2("Unknown variable %s", "\xEF\xBB\xBFMAX\xC3\xA4\xFF");
     },
     "Parameter file p\\x01.txt, line 1:\nUnknown variable \\xEF\\xBB\\xBFMAX\xC3\xA4\\xFF\n"},
    {"a message's own line breaks stay",
     [] {
       set_context(Context::none, nullptr);
       error_msg("a\x7F\tb\nc");
     },
     "a\\x7F\\x09b\nc\n"},
    {"no location",
     [] {
       set_context(Context::none, "p.txt");
       error_msg("m");
     },
     "m\n"},
    {"before any context", [] { error_msg2("Couldn't open parameter file %s", "x.txt"); },
     "Couldn't open parameter file x.txt\n"},
    {"substituted text is not a format",
     [] {
       set_context(Context::none, nullptr);
       // Were the inserted text read as a format, %d and %s would fetch arguments that do not
       // exist and %n would write through one.
       error_msg2("Unknown variable %s", "%d%n%s");
     },
     "Unknown variable %d%n%s\n"},
    {"null text leaves the format",
     [] {
       set_context(Context::none, nullptr);
       error_msg2("Invalid allele", nullptr);
     },
     "Invalid allele\n"},
    {"null text with a placeholder",
     [] {
       set_context(Context::none, nullptr);
       error_msg2("a %s b", nullptr);
     },
     "a %s b\n"},
};

TEST(ErrorContext, ContextLineMessageAndStatus) {
  for (const auto &c : CONTEXT_CASES) {
    // error_msg does not return, so the table can only be walked by giving every case a process of
    // its own; the status 255 is part of what callers of the program see.
    const auto r = child::run(c.raise);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Name pool

TEST(NamePool, HoldsExactly32767Bytes) {
  const auto r = child::run([] {
    // 32763 characters and the terminator take 32764 bytes, which with the 2 bytes of "a" and the
    // 1 byte of the empty name gives 2 + 32764 + 1 = 32767.
    const std::string big(32763, 'n');
    char *a = add_name("a");          // 2 bytes
    char *b = add_name(big.c_str());  // 32764 bytes: 32766 in use
    char *c = add_name("");           // 1 byte: 32767 in use
    child::Mismatches m;
    // The texts are compared after the last add_name, so a later name that overwrote or moved an
    // earlier one would show here.
    m.check_text("a", a, "a");
    m.check("b", std::string(b), big);
    m.check_text("c", c, "");
    m.check("fill", namepool_fill, 32767);
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(NamePool, GrowsWithinTheQuotaOnly) {
  const auto r = child::run([] {
    // 32766 characters and the terminator fill the same 32767 bytes as in the test above, so the
    // next name needs more room whatever its length.
    add_name(std::string(32766, 'n').c_str());
    const std::string big(100000, 'b');
    child::Mismatches m;
    m.check("grown", std::string(add_name(big.c_str())), big);
    m.check_text("small", add_name("s"), "s");
    release_names();
    // The pool's memory is counted in mem_allocated, so a zero after release_names shows that the
    // first room and the added room were both given back.
    m.check("released", mem_allocated, uint64_t{0});
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const auto full = child::run([] {
    add_name(std::string(32766, 'n').c_str());
    // The quota drops only after the pool is full. Even the empty name needs one byte for its
    // terminator, so it forces the growth that the quota now refuses.
    mem_abort_level = 1000;
    context = Context::command_line;
    add_name("");
  });
  // A refused growth is reported as a full pool, with the context in front, and not with the quota
  // message that malloc_c gives.
  EXPECT_EQ(full.err, "Command line:\nNamepool full\n");
  EXPECT_EQ(full.status, 255);
}

// ---------------------------------------------------------------------------
// Helpers started ahead

TEST(ThreadPoolWarm, ParkedHelpersTakeTheTasksAndNoRoomOnlySkipsTheHeadStart) {
  const auto r = child::run([] {
    child::Mismatches m;
    const auto run_four = [&](ThreadPool &pool, const char *what) {
      Threads threads(nullptr, &pool);
      std::array<int, 4> ran{};
      // Each task writes just the element of its own number, so the array needs no lock. The
      // elements start at 0, which marks a task that never ran.
      run_workers(threads, 4, [&](int32_t k) { ran[static_cast<size_t>(k)] = k + 1; });
      // The four results are packed into one number: 1, 2, 3, 4 give 1234, while a lost task 2
      // would give 1204.
      m.check(what, ran[0] * 1000 + ran[1] * 100 + ran[2] * 10 + ran[3], 1234);
      m.check("no shortage", threads.ceiling(), INT32_MAX);
    };
    {
      // The inner scope destroys the pool before the memory check at the end; a pool still alive
      // there could hold accounted blocks.
      ThreadPool pool;
      pool.warm(3);
      run_four(pool, "warmed");
    }
    {
      // No room under the quota: no helper ahead, and no stop.
      const uint64_t quota = mem_abort_level;
      // A block is refused when the total reaches the quota, so with one byte of distance even a
      // request of a single byte fails.
      mem_abort_level = mem_allocated + 1;
      ThreadPool pool;
      pool.warm(3);
      // The quota returns to its old value before the tasks run, so that the shortage touches warm
      // alone and run_four can expect no ceiling.
      mem_abort_level = quota;
      run_four(pool, "cold");
    }
    m.check("given back", mem_allocated, uint64_t{0});
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------
// Accounted memory

TEST(AccountedMemory, CountsPeakAndZeroBlocks) {
  const auto r = child::run([] {
    child::Mismatches m;
    // A request for 0 bytes returns a pointer that free_c accepts, and adds nothing to the count:
    // the accounting holds the sizes asked for, without any overhead.
    void *empty = malloc_c(0);
    m.check("after empty", mem_allocated, uint64_t{0});
    free_c(empty);
    auto *a = static_cast<unsigned char *>(calloc_c(100));
    bool zero = true;
    for (int i = 0; i < 100; ++i) zero = zero && a[i] == 0;
    m.check("zero-filled", zero, true);
    m.check("aligned", reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), uintptr_t{0});
    void *b = malloc_c(50);
    void *c = malloc_c(7);
    // 100 + 50 + 7 = 157. Releasing the first block leaves 57, and the 10 bytes taken next bring
    // the total to 67, below the peak, which therefore stays at 157.
    m.check("held", mem_allocated, uint64_t{157});
    free_c(a);
    m.check("after release", mem_allocated, uint64_t{57});
    void *d = malloc_c(10);
    m.check("peak kept", mem_max_consumption, uint64_t{157});
    // The blocks go back in an order other than that of their allocation, so the accounting cannot
    // rely on a stack order.
    free_c(c);
    free_c(d);
    free_c(b);
    m.check("all released", mem_allocated, uint64_t{0});
    m.check("peak", mem_max_consumption, uint64_t{157});
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Blocks that a child still holds when it ends.
void *held[2];

// The expected text is a std::string here, as it is put together by e2e::quota_exceeded from the
// bytes reached and the quota.
struct QuotaCase {
  const char *name;
  void (*run)();
  std::string err;
  int status;
};

// The 64-bit type matters: products such as 5 * GIB would overflow in int.
constexpr uint64_t GIB = uint64_t{1} << 30;

// Two refusals are kept apart. Sizes that no block can have end with "Out of memory", while a
// possible size that meets the quota names both numbers; 5 GiB meets the default of 2147483648
// bytes, which is 2 GiB. Releasing null ends with a status of its own, 237 instead of 255.
const QuotaCase QUOTA_CASES[] = {
    {"quota 0 refuses an empty block",
     [] {
       // With nothing allocated the total 0 already equals the quota 0, so even an empty block is
       // refused.
       mem_abort_level = 0;
       malloc_c(0);
     },
     e2e::quota_exceeded("0", "0"), 255},
    {"reaching the quota exactly",
     [] {
       mem_abort_level = 100;
       held[0] = malloc_c(60);
       // 60 + 40 = 100 equals the quota and is refused: the quota is the first total not allowed.
       // The next case stops at 60 + 39 = 99 and passes.
       held[1] = calloc_c(40);
     },
     e2e::quota_exceeded("100", "100"), 255},
    {"one below the quota",
     [] {
       mem_abort_level = 100;
       held[0] = malloc_c(60);
       held[1] = malloc_c(39);
     },
     "", 0},
    {"quota message carries the context",
     [] {
       mem_abort_level = 10;
       set_context(Context::input_file, "d.txt");
       line = 4;
       malloc_c(10);
     },
     "Input file d.txt, line 4:\n" + e2e::quota_exceeded("10", "10"), 255},
    {"a quota above 4 GiB holds more than 4 GiB",
     [] {
       mem_abort_level = 8 * GIB;
       // The counter is set by hand, so the test passes the 4 GiB mark without taking that much
       // memory. A 32-bit counter or comparison would fail here.
       mem_allocated = 4 * GIB;
       held[0] = malloc_c(32);
     },
     "", 0},
    {"a quota above 4 GiB, reached",
     [] {
       mem_abort_level = 4 * GIB + 16;
       // 4 GiB - 16 + 32 = 4 GiB + 16 = 4294967312, exactly the quota, printed in full in the
       // message.
       mem_allocated = 4 * GIB - 16;
       malloc_c(32);
     },
     e2e::quota_exceeded("4294967312", "4294967312"), 255},
    {"the largest quota",
     [] {
       mem_abort_level = UINT64_MAX;
       // The total becomes UINT64_MAX - 50, just below the quota, and the sum must not wrap round
       // to a small number.
       mem_allocated = UINT64_MAX - 64;
       held[0] = malloc_c(14);
     },
     "", 0},
    {"request beyond the size word", [] { malloc_c(SIZE_MAX); }, "Out of memory\n", 255},
    {"request beyond the largest block", [] { calloc_c(MEM_MAX_BLOCK + 1); }, "Out of memory\n", 255},
    {"a block of 5 GiB under the default quota", [] { malloc_c(5 * GIB); },
     e2e::quota_exceeded("5368709120", "2147483648"), 255},
    {"null release", [] { free_c(nullptr); }, "Free: null pointer\n", 237},
};

TEST(AccountedMemory, QuotaAndFailures) {
  for (const auto &c : QUOTA_CASES) {
    const auto r = child::run(c.run);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// A block beyond 4 GiB keeps its whole size: it is usable to its last
// byte, and its release gives back exactly what it took.
TEST(AccountedMemory, BlockAbove4GiB) {
  const auto r = child::run([] {
    child::Mismatches m;
    // The default quota would refuse 5 GiB, so it is raised before the request.
    mem_abort_level = UINT64_MAX;
    const size_t size = 5 * GIB;
    auto *block = static_cast<unsigned char *>(malloc_c(size));
    // A size cut to 32 bits would show as 1 GiB here, since 5 GiB less 4 GiB leaves 1073741824.
    m.check("held", mem_allocated, uint64_t{size});
    block[0] = 5;
    // The last byte lies far beyond what a truncated request would have returned. Writing just the
    // two ends avoids filling the whole block.
    block[size - 1] = 7;
    m.check("first byte", static_cast<int>(block[0]), 5);
    m.check("last byte", static_cast<int>(block[size - 1]), 7);
    free_c(block);
    m.check("released", mem_allocated, uint64_t{0});
    m.check("peak", mem_max_consumption, uint64_t{size});
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(AccountedMemory, RefusedBlockIsGivenBack) {
  const auto r = child::run([] {
    child::Mismatches m;
    mem_abort_level = 100;
    void *kept = malloc_c(60);
    // child::ending hands back the status with which the lambda would have ended and lets this
    // process go on, so the accounts can be read after the refusal.
    const int status = child::ending([] { malloc_c(40); });
    m.check("status", status, 255);
    m.check("held after the refusal", mem_allocated, uint64_t{60});
    // The refused 40 bytes count neither as held nor in the peak, although 60 + 40 = 100 was the
    // total that caused the refusal.
    m.check("peak", mem_max_consumption, uint64_t{60});
    free_c(kept);
    m.finish();
  });
  // The message of the refusal still reaches standard error, while the outer child itself ends
  // normally with status 0.
  EXPECT_EQ(r.err, e2e::quota_exceeded("100", "100"));
  EXPECT_EQ(r.status, 0);
}

TEST(AccountedMemory, ReleaseAllBlocks) {
  const auto r = child::run([] {
    child::Mismatches m;
    malloc_c(10);
    calloc_c(20);
    free_c(malloc_c(5));
    // The result is the number of bytes released: 10 + 20 = 30. The block of 5 was freed before
    // and must not be counted again, and a second call finds nothing.
    m.check("released", release_all_blocks(), uint64_t{30});
    m.check("held", mem_allocated, uint64_t{0});
    m.check("nothing left", release_all_blocks(), uint64_t{0});
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A run stopped inside the tree growth ends with every block given back
// and its message and status as the program gives them, at no line of
// the data file, which was read.
TEST(AccountedMemory, RunStoppedByTheQuotaHoldsNothing) {
  const auto r = child::run([] {
    child::Args args({"-x", "2", "-l", "3", "-q", "20000", "-R", "+", "-L", "-", "-M", "-", FENROG_TEST_DATA "/assoc.txt"});
    // The status 100 tells a failed redirection apart from the 255 expected of the run.
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(100);
    // run_fenrog returns its status instead of ending the process, which leaves the chance to look
    // at mem_allocated afterwards. Bytes still held would add a line to standard error and fail
    // the comparison below.
    const int status = run_fenrog(args.argc(), args.argv());
    if (mem_allocated != 0) fprintf(stderr, "held %lu\n", static_cast<unsigned long>(mem_allocated));
    // _exit does not flush the stdio buffers, so standard output is flushed by hand.
    fflush(stdout);
    _exit(status);
  });
  // The total at which the quota is met is masked as <n>, so the test does not depend on the exact
  // sizes of the program's blocks.
  EXPECT_EQ(e2e::mask_reached(r.err), "nfields 6, nmarkers 4, first 2, last 5\n" + e2e::quota_exceeded("<n>", "20000"));
  EXPECT_EQ(r.status, 255);
}

// An overflowing product becomes SIZE_MAX instead of a small wrapped number, and malloc_c refuses
// that size as out of memory.
TEST(AccountedMemory, ArrayBytesRefusesOverflow) {
  EXPECT_EQ(array_bytes(3, 8), 24u);
  EXPECT_EQ(array_bytes(SIZE_MAX / 2, 3), SIZE_MAX);
}

// ---------------------------------------------------------------------------
// Field scanning

std::vector<std::string> fields_of(const char *text) {
  // The scan works through a char pointer, so it gets a writable copy and not the literal. The
  // fields are copied into strings, because the buffer ends with this function.
  std::string buf = text;
  char *cursor = buf.data();
  std::vector<std::string> out;
  while (const char *f = extract_field(&cursor)) out.emplace_back(f);
  return out;
}

// A run of mixed white space separates like a single blank, and leading or trailing white space
// makes no empty field. Bytes above 0x7F belong to the field, which fails if a negative char is
// handed to a character class function or if 0xA0 is taken for a blank.
TEST(FieldScanning, SplitsAtAnyWhiteSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fields_of("a  b\t\tc \r\n"), (V{"a", "b", "c"}));
  EXPECT_EQ(fields_of("\v\f one"), (V{"one"}));
  EXPECT_EQ(fields_of(" \t\r\n"), V{});
  EXPECT_EQ(fields_of(""), V{});
  EXPECT_EQ(fields_of("\xa0x\xff y"), (V{"\xa0x\xff", "y"}));
}

// A null cursor means that no field is left. It is set with the last field itself, even when white
// space follows it, and the three extract functions accept it and return null.
TEST(FieldScanning, CursorAfterLastField) {
  char one[] = "only";
  char *cursor = one;
  EXPECT_STREQ(extract_field(&cursor), "only");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(extract_field(&cursor), nullptr);
  EXPECT_EQ(extract_long(&cursor), nullptr);
  EXPECT_EQ(extract_double(&cursor), nullptr);

  char trailing[] = "a \n";
  cursor = trailing;
  EXPECT_STREQ(extract_field(&cursor), "a");
  EXPECT_EQ(cursor, nullptr);
}

TEST(FieldScanning, Numbers) {
  struct Case {
    const char *field;
    bool is_long;
    bool is_double;
  };
  // What counts is the form of the field, not its range: 1e400 is still a double and twenty nines
  // are still a long. The whole field must be a number, so 12a, 5% and 0.5.1 fail for both kinds,
  // while 0x10 is a double but no long.
  const Case cases[] = {
      {"12", true, true},
      {"+12", true, true},
      {"-3", true, true},
      {"12a", false, false},
      {"1.5", false, true},
      {"0x10", false, true},
      {".5", false, true},
      {"5.", false, true},
      {"1e", false, false},
      {"1e400", false, true},
      {"-", false, false},
      {"0.05", false, true},
      {"1e-3", false, true},
      {"5", true, true},
      {"5%", false, false},
      {"0.5.1", false, false},
      {"99999999999999999999", true, true},
      {"inf", false, true},
  };
  for (const auto &c : cases) {
    for (int kind = 0; kind < 2; ++kind) {
      // The line is built anew for each kind, so the second scan does not see what the first did
      // to the buffer. The added field lets the last check show that the cursor moves past a field
      // even when it is refused as a number.
      std::string line = std::string(c.field) + " next";
      char *cursor = line.data();
      const char *got = kind == 0 ? extract_long(&cursor) : extract_double(&cursor);
      const bool expected = kind == 0 ? c.is_long : c.is_double;
      if (expected) {
        // The functions return the text of the field and not its value, so the comparison is
        // between strings.
        EXPECT_STREQ(got, c.field) << c.field << " kind " << kind;
      } else {
        EXPECT_EQ(got, nullptr) << c.field << " kind " << kind;
      }
      EXPECT_STREQ(extract_field(&cursor), "next") << c.field;
    }
  }
}

}  // namespace
