/*
 * Runs the language chooser over a table of supported lists and ordered wishes and compares the
 * tag it returns, or null when nothing fits. The rows cover RFC 4646 tags split by semicolons and
 * ISO 639-2 codes packed three letters each. A chosen tag is a pool block owned by the caller, so
 * the tests free it, and the table test then checks that no block is left. A second test drives
 * the form that takes an array and a count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/hii/best_language.h"
#include "kit/memory/pool.h"

namespace {

struct Row {
  const char* name;
  const char* supported;
  bool iso639;
  std::vector<const char*> wanted;  // up to three, passed in order before the closing NULL
  const char* chosen;               // NULL: none
};

// A wish loses its last subtag until it matches: "zh-Hant-TW" against "en;zh" tries "zh-Hant",
// then "zh". In ISO mode "ngf" does occur inside "engfra", but codes start at offsets 0 and 3, so
// it must not match.
const Row ROWS[] = {
    // RFC 4646
    {"exact_tag", "en-US;fr-FR", false, {"fr-FR"}, "fr-FR"},
    {"letter_case_ignored", "en-US;fr-FR", false, {"EN-us"}, "en-US"},
    {"wanted_cut_to_language", "en;fr", false, {"fr-CA"}, "fr"},
    {"wanted_cut_twice", "en;zh", false, {"zh-Hant-TW"}, "zh"},
    {"wanted_cut_to_region", "zh-Hant;zh", false, {"zh-Hant-TW"}, "zh-Hant"},
    {"supported_never_cut", "en-US", false, {"en"}, nullptr},
    {"longer_supported_tag_is_no_match", "en-USA", false, {"en-US"}, nullptr},
    {"first_matching_wish_wins", "en-US;fr-FR", false, {"de", "fr-FR", "en-US"}, "fr-FR"},
    {"wish_list_counts_its_first_tag", "en-US;fr-FR", false, {"fr-FR;en-US"}, "fr-FR"},
    {"empty_wish_passed_over", "en-US;fr-FR", false, {"", "en-US;fr-FR"}, "en-US"},
    {"supported_list_as_last_wish", "fr-FR;en-US", false, {"de-DE", "fr-FR;en-US"}, "fr-FR"},
    {"no_match", "en-US;fr-FR", false, {"de-DE", "ja"}, nullptr},
    {"empty_supported", "", false, {"en-US"}, nullptr},
    {"null_supported", nullptr, false, {"en-US"}, nullptr},
    {"no_wishes", "en-US", false, {}, nullptr},
    // ISO 639-2
    {"iso_code", "engfraspa", true, {"fra"}, "fra"},
    {"iso_letter_case_ignored", "engfra", true, {"FRA"}, "fra"},
    {"iso_first_three_letters", "engspa", true, {"spanish"}, "spa"},
    {"iso_codes_aligned_by_three", "engfra", true, {"ngf"}, nullptr},
    {"iso_trailing_fragment_ignored", "engfr", true, {"fra"}, nullptr},
    {"iso_short_wish", "engfra", true, {"en"}, nullptr},
    {"iso_first_matching_wish_wins", "engfraspa", true, {"deu", "spa", "eng"}, "spa"},
    {"iso_supported_list_as_last_wish", "engfra", true, {"", "engfra"}, "eng"},
};

class BestLanguageTest : public PoolCheckedTest {};

TEST_F(BestLanguageTest, ChoosesTheFirstWishThatMatches) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Unused slots stay null and so end the argument list early. A row with more than three wishes
    // would write past this array.
    const char* w[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < row.wanted.size(); ++i) w[i] = row.wanted[i];
    CHAR8* chosen = ChooseBestLanguage(row.supported, row.iso639, w[0], w[1], w[2], nullptr);
    if (row.chosen == nullptr) {
      EXPECT_EQ(chosen, nullptr) << chosen;
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_STREQ(chosen, row.chosen);
    }
    PoolFree(chosen);
  }
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
}

TEST_F(BestLanguageTest, ListFormPassesOverNullWishes) {
  // The count of 3 bounds this array, so the leading null does not close it as it would in the
  // variadic form. "fr" wins by wish order although "en-US" is supported first.
  const CHAR8* wanted[] = {nullptr, "fr", "en-US"};
  CHAR8* chosen = ChooseBestLanguageFromList("en-US;fr", FALSE, wanted, 3);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "fr");
  PoolFree(chosen);
}

}  // namespace
