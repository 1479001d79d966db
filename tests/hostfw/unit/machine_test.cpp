// The command line, the machine description's top level, and the reading of the files a machine
// names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostfw/machine.h"
#include "storage_fixture.h"
#include "test_support.h"

namespace hostfw::testing_support {
namespace {

// Checks how the argument list, the JSON machine text and the host files behind it become usable
// values, and the exact message a refusal carries. Most tests walk a table of rows, so a new case
// is usually one more row. Refusals take two forms: Parse, ParseMachineText and LoadMachine throw
// SETUP_FAILED, while ReadHostFile and ParseJsonText return false and fill in a problem text.
// Parse puts a program name in front and keeps the words in a local vector, so the options it
// returns must not point into them.
RunOptions Parse(std::initializer_list<const char*> words) {
  std::vector<std::string> text = {"uefi-host"};
  text.insert(text.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers are taken once the vector is complete, because a later insert could move the
  // strings and leave argv dangling. No null entry follows the last word, so the parser has to go
  // by the count.
  for (std::string& word : text) argv.push_back(word.data());
  return ParseCommandLine(int(argv.size()), argv.data());
}

TEST(MachineTest, OptionsStopAtTheImageWhoseWordsAreKeptAsGiven) {
  // Both spellings of --fs add to one list, in order. The first word that is not an option,
  // hello.efi, ends the options, so the second "--fs" and "-x" belong to the image.
  RunOptions options = Parse({"--machine", "m.json", "--fs=a", "--fs", "b", "--virtual-clock",
                              "hello.efi", "--fs", "-x", "two words"});
  EXPECT_EQ(options.machine_file, "m.json");
  EXPECT_EQ(options.fs_dirs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(options.virtual_clock);
  EXPECT_EQ(options.image, "hello.efi");
  EXPECT_EQ(options.words, (std::vector<std::string>{"--fs", "-x", "two words"}));

  // After "--" the next word is the image even when it begins with dashes.
  options = Parse({"--", "--odd-name.efi", "w"});
  EXPECT_EQ(options.image, "--odd-name.efi");
  EXPECT_EQ(options.words, std::vector<std::string>{"w"});

  options = Parse({});
  EXPECT_TRUE(options.image.empty());
  EXPECT_FALSE(options.virtual_clock);
}

TEST(MachineTest, BadOptionsFailTheSetup) {
  struct ROW {
    // An initializer_list does not own its words. These stay valid because the braces initialize
    // rows directly, which ties the backing arrays to its lifetime.
    std::initializer_list<const char*> words;
    const char* message;
  };
  // "--fs=" counts as having no value, just like "--machine" at the end of the line.
  // "--machinex=1" shows that a name must match whole, not by its beginning.
  const ROW rows[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\" (see --help)"},
      {{"-x", "image.efi"}, "unknown option \"-x\" (see --help)"},
      {{"--machine"}, "option --machine needs a value"},
      {{"--fs="}, "option --fs needs a value"},
      {{"--machinex=1"}, "unknown option \"--machinex=1\" (see --help)"},
  };
  for (const ROW& row : rows) {
    try {
      Parse(row.words);
      ADD_FAILURE() << "accepted: " << row.message;
    } catch (const SETUP_FAILED& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
  }
}

TEST(MachineTest, TheTopLevelIsAnObjectOfKnownSections) {
  Machine machine = ParseMachineText(R"({"firmware": {}, "memory": {}, "clock": {}})", "m");
  EXPECT_TRUE(machine.contains("clock"));
  EXPECT_TRUE(LoadMachine("").contains("firmware")) << "the embedded default";

  struct ROW {
    const char* text;
    const char* message;
  };
  const ROW rows[] = {
      {"{\n\"firmware\": {},\n\"console\": [,]\n}", "m: JSON error at line 3: "},
      {"[]", "m: the machine description must be a JSON object"},
      {R"({"volume": []})", "m: unknown section \"volume\""},
  };
  for (const ROW& row : rows) {
    try {
      ParseMachineText(row.text, "m");
      ADD_FAILURE() << "accepted: " << row.text;
    } catch (const SETUP_FAILED& failure) {
      // Finding the text at position 0 makes this a comparison of the beginning, so the JSON
      // library's own wording may follow it.
      EXPECT_EQ(std::string(failure.what()).rfind(row.message, 0), 0u) << failure.what();
    }
  }
}

TEST(MachineTest, QuotedValuesStayOneShortLine) {
  const std::string long_text(1000, 'v');
  std::string pairs;
  // Each round adds one two-byte UTF-8 character, giving 200 bytes.
  for (int i = 0; i < 100; ++i) pairs += "\xC3\xA9";
  struct ROW {
    const char* what;
    std::string text;
    std::string quoted;
  };
  // The cut falls after 100 bytes unless that would split a character. With "a" in front, byte 100
  // is the first half of the 50th pair, so its second half is kept too and 101 bytes remain.
  const ROW rows[] = {
      {"plain", "firmwear", "\"firmwear\""},
      {"a line break and a tab", "a\nb\tc", "\"a\\x0Ab\\x09c\""},
      {"a quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"long", long_text, "\"" + std::string(100, 'v') + "...\""},
      {"cut between characters", pairs, "\"" + pairs.substr(0, 100) + "...\""},
      {"cut not inside a character", "a" + pairs, "\"a" + pairs.substr(0, 100) + "...\""},
  };
  for (const ROW& row : rows) EXPECT_EQ(Quote(row.text), row.quoted) << row.what;
  // 1000 letters, the slash and two quotation marks make 1003.
  EXPECT_EQ(QuotePath("/" + long_text).size(), 1003u) << "paths are not cut at 100";
}

TEST(MachineTest, HostFilesAreReadOnlyWhenRegularAndWithinTheirBound) {
  TEMP_FOLDER folder;
  folder.WriteFile("small.json", "{}");
  folder.WriteFile("exact.json", std::string(64, ' '));
  folder.WriteFile("over.json", std::string(65, ' '));
  folder.WriteFile("empty.json", "");
  folder.MakeDirectory("folder");
  ASSERT_EQ(mkfifo(folder.HostPath("pipe").c_str(), 0600), 0);
  struct ROW {
    const char* name;
    bool read;
    const char* problem;
    bool missing;
  };
  const ROW rows[] = {
      {"small.json", true, "", false},
      {"exact.json", true, "", false},
      {"empty.json", true, "", false},
      {"over.json", false, "is larger than 64 bytes", false},
      {"absent.json", false, "No such file or directory", true},
      {"folder", false, "is a folder", false},
      {"pipe", false, "is not a regular file", false},  // opening it would wait for a writer
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The old content proves that a refused read empties the caller's string instead of leaving
    // stale text in it.
    std::string text = "left over";
    FILE_PROBLEM problem;
    EXPECT_EQ(ReadHostFile(folder.HostPath(row.name), 64, &text, &problem), row.read);
    EXPECT_EQ(problem.problem, row.problem);
    EXPECT_EQ(problem.missing, row.missing);
    if (row.read) EXPECT_EQ(text, folder.ReadFile(row.name));
    if (!row.read) EXPECT_EQ(text, "");
  }
  std::string text;
  FILE_PROBLEM problem;
  // /dev/zero reports a size of zero yet never ends, so the refusal has to come from the kind of
  // file and not from its size.
  EXPECT_FALSE(ReadHostFile("/dev/zero", 64, &text, &problem));
  EXPECT_EQ(problem.problem, "is not a regular file");
}

TEST(MachineTest, FileMessagesReadAsASentence) {
  EXPECT_EQ(FileMessage("machine file", "m.json", "is a folder"),
            "machine file \"m.json\" is a folder");
  EXPECT_EQ(FileMessage("machine file", "m.json", "Permission denied"),
            "machine file \"m.json\": Permission denied");
}

TEST(MachineTest, JsonNestsNoDeeperThanTheLimit) {
  auto nested = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  struct ROW {
    const char* what;
    std::string text;
    std::string problem;  // "" when it parses
  };
  const std::string million_digits = "1" + std::string(1000000, '0');
  // The limit itself still parses and one level more does not. 1e400 is past the largest double,
  // about 1.8e308, and the million-digit number is quoted with 100 digits so that the message
  // stays short.
  const ROW rows[] = {
      {"at the limit", nested(JSON_NESTING_LIMIT), ""},
      {"one deeper", nested(JSON_NESTING_LIMIT + 1),
       "lists and objects nest deeper than 64 levels"},
      {"far deeper", "{\"a\": " + nested(100000) + "}",
       "lists and objects nest deeper than 64 levels"},
      {"a number too large for a double", "{\n\"a\": 1e400}",
       "JSON error at line 2: number overflow parsing '1e400'"},
      {"a million digits", million_digits,
       "JSON error at line 1: number overflow parsing '" + million_digits.substr(0, 100) + "...'"},
      {"a syntax error", "{\"a\": [1,]}",
       "JSON error at line 1: syntax error while parsing value - unexpected ']'; expected '[', "
       "'{', or a literal"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.what);
    Machine document;
    std::string problem;
    // The result and the problem text must agree: true goes with an empty problem, so the rows
    // need no separate flag.
    EXPECT_EQ(ParseJsonText(row.text, &document, &problem), row.problem.empty());
    EXPECT_EQ(problem, row.problem);
  }
}

TEST(MachineTest, MachineFilesAreReadWithinTheirBounds) {
  TEMP_FOLDER folder;
  folder.WriteFile("m.json", "{\"firmware\": {}}");
  EXPECT_TRUE(LoadMachine(folder.HostPath("m.json")).contains("firmware"));
  {
    std::ofstream big(folder.HostPath("big.json"));
    // Seeking to the limit and writing one byte gives a file of 4194305 bytes, one too many,
    // without writing the rest. The stream's scope closes it before LoadMachine looks at it.
    big.seekp(MACHINE_FILE_MAX_BYTES);
    big << ' ';
  }
  folder.WriteFile("deep.json", "{\"variables\": {\"preset\": " + std::string(100000, '[') +
                                    std::string(100000, ']') + "}}");
  struct ROW {
    const char* name;
    const char* message;
  };
  // The messages start with the quotation mark that closes the path, since the path is put in
  // front when they are compared.
  const ROW rows[] = {
      {"big.json", "\" is larger than 4194304 bytes"},
      {"deep.json", "\": lists and objects nest deeper than 64 levels"},
  };
  for (const ROW& row : rows) {
    try {
      LoadMachine(folder.HostPath(row.name));
      ADD_FAILURE() << "accepted: " << row.name;
    } catch (const SETUP_FAILED& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "machine file \"" + folder.HostPath(row.name) + row.message);
    }
  }
}

}  // namespace
}  // namespace hostfw::testing_support
