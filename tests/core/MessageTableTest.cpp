/*
 * Checks how message texts are looked up by number and how their placeholders are filled.
 */
#include "messages/MessageTable.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

TEST(MessageTable, FormatsNumberedAndSequentialArguments) {
    EXPECT_EQ(FormatMessage(msg::SelectTwoSources), "Please, select at least 2 sources");
    EXPECT_EQ(FormatMessage(msg::Imported, {"3", "a.txt"}),
              "You have imported 3 data records from file a.txt");
    EXPECT_EQ(FormatMessage(msg::SuccessfulCombinations, {"0", "2"}),
              "0 successful combinations of 2 blasts were found");
    // Cutting off the length of the unfilled text leaves just the argument, which therefore ends
    // the message.
    EXPECT_EQ(FormatMessage(msg::MissingValue, {"B-07"}).substr(FormatMessage(msg::MissingValue).size()),
              "B-07");
    EXPECT_EQ(FormatText("%2 before %1", {"a", "b"}), "b before a");
    // A doubled percent sign is kept, not reduced to one.
    EXPECT_EQ(FormatText("100%%", {}), "100%%");
    EXPECT_TRUE(MessageText(12345).empty());
}

} // namespace
} // namespace kalvera
