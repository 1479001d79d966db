// The command line and the machine description's top level.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "hostfw/machine.h"
#include "test_support.h"

namespace hostfw::testing_support {
namespace {

RunOptions Parse(std::initializer_list<const char*> words) {
  std::vector<std::string> text = {"uefi-host"};
  text.insert(text.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : text) argv.push_back(word.data());
  return ParseCommandLine(int(argv.size()), argv.data());
}

TEST(MachineTest, OptionsStopAtTheImageWhoseWordsAreKeptAsGiven) {
  RunOptions options = Parse({"--machine", "m.json", "--fs=a", "--fs", "b", "--virtual-clock",
                              "hello.efi", "--fs", "-x", "two words"});
  EXPECT_EQ(options.machine_file, "m.json");
  EXPECT_EQ(options.fs_dirs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(options.virtual_clock);
  EXPECT_EQ(options.image, "hello.efi");
  EXPECT_EQ(options.words, (std::vector<std::string>{"--fs", "-x", "two words"}));

  options = Parse({"--", "--odd-name.efi", "w"});
  EXPECT_EQ(options.image, "--odd-name.efi");
  EXPECT_EQ(options.words, std::vector<std::string>{"w"});

  options = Parse({});
  EXPECT_TRUE(options.image.empty());
  EXPECT_FALSE(options.virtual_clock);
}

TEST(MachineTest, BadOptionsFailTheSetup) {
  struct ROW {
    std::initializer_list<const char*> words;
    const char* message;
  };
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
      EXPECT_EQ(std::string(failure.what()).rfind(row.message, 0), 0u) << failure.what();
    }
  }
}

}  // namespace
}  // namespace hostfw::testing_support
