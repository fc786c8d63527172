/*
 * These tests cover reading text files of fixed columns: cutting a stream into lines of equal
 * width, reading text and numbers by position and length, and building the preview in which a user
 * picks columns. Lines are read into a caller's buffer first, and the field readers then work on
 * that padded buffer, reporting a bad position or length through an error flag. Positions count
 * from 1, while a selection in the preview counts from 0.
 */
#include "import/FixedLine.h"
#include "import/TextImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kalvera {
namespace {

// Reads until the reader reports the end of the stream. The buffer has one character more than the
// columns for the closing NUL, and the length check shows that short lines are filled up with
// blanks.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    char buffer[kFixedLineColumns + 1];
    while (ReadFixedLine(buffer, sizeof buffer, in)) {
        EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kFixedLineColumns));
        lines.emplace_back(buffer);
    }
    return lines;
}

// Builds the expected form of a line. Text longer than the columns would be cut here, as resize
// works both ways.
std::string Padded(std::string text) {
    text.resize(kFixedLineColumns, ' ');
    return text;
}

TEST(ReadFixedLine, FillsCutsAndKeepsTheLastLine) {
    EXPECT_TRUE(Lines("").empty());
    EXPECT_EQ(Lines("ab\n"), std::vector<std::string>{Padded("ab")});
    // The carriage return before the line feed belongs to the line end and is dropped, and the
    // last line counts without a line feed.
    EXPECT_EQ(Lines("ab\r\ncd"), (std::vector<std::string>{Padded("ab"), Padded("cd")}));
    EXPECT_EQ(Lines("\n\n"), (std::vector<std::string>{Padded(""), Padded("")}));
    // A carriage return that ends no line is a character of it.
    EXPECT_EQ(Lines("a\rb\n"), std::vector<std::string>{Padded("a\rb")});
    // The rest of a long line is skipped, the next line starts clean; a megabyte line costs no memory.
    const std::string longLine = std::string(253, 'x') + "yz" + std::string(1 << 20, 'q');
    // The 253 x and the y fill the 254 columns, so the z is the first character lost.
    EXPECT_EQ(Lines(longLine + "\nnext\n"),
              (std::vector<std::string>{std::string(253, 'x') + "y", Padded("next")}));
}

TEST(ReadFields, TextAndNumbersAsTheRuntimeReadsThem) {
    char line[kFixedLineColumns + 1];
    std::string text = Padded("B1    ");
    // Copies the closing NUL too, as the array is one longer than the padded text.
    std::memcpy(line, text.c_str(), sizeof line);
    int error = 0;
    std::string name;
    ReadTextField(line, 1, 6, name, error);
    EXPECT_EQ(name, "B1    ");
    EXPECT_EQ(error, 0);

    // A number is read as far as it makes sense and the rest is ignored: "12,5" stops at the comma
    // and gives 12, "1e" gives 1, "0x1A" gives the 0 before the x. Text without a leading number,
    // and values too large for a double, give 0.
    struct Case {
        const char* field;
        double value;
    } cases[] = {
        {"  12.5    ", 12.5}, {"12,5", 12.0}, {"abc", 0.0}, {"", 0.0},   {"1e3x", 1000.0}, {"-.5", -0.5},
        {"+7", 7.0},          {"1e400", 0.0}, {"inf", 0.0}, {"1e", 1.0}, {"- 3", 0.0},     {"0x1A", 0.0},
    };
    for (const Case& c : cases) {
        std::string l = Padded(c.field);
        EXPECT_DOUBLE_EQ(ReadDoubleField(l.c_str(), 1, 10, error), c.value) << c.field;
    }
    std::string big = Padded("3.0e38");
    EXPECT_FLOAT_EQ(ReadSingleField(big.c_str(), 1, 10, error), 3.0e38f);
    big = Padded("3.5e39"); // beyond single precision
    EXPECT_EQ(ReadSingleField(big.c_str(), 1, 10, error), 0.0f);
    // The flag was never reset since the first read, so none of the unreadable or overflowing
    // values above raised it.
    EXPECT_EQ(error, 0);

    // Position 250, length 10 reads the columns 250 to 254 only; beyond 254 nothing exists.
    std::string tail = std::string(249, ' ') + "12345";
    tail = Padded(tail);
    ReadTextField(tail.c_str(), 250, 10, name, error);
    EXPECT_EQ(name, "12345");
    // A position past the last column is no error, just an empty field, unlike position 0 below.
    ReadTextField(tail.c_str(), 255, 3, name, error);
    EXPECT_EQ(name, "");
    EXPECT_EQ(error, 0);

    ReadTextField(tail.c_str(), 0, 3, name, error);
    EXPECT_EQ(name, "");
    EXPECT_EQ(error, 1);
    // Cleared by hand so that the next check proves that a length of 0 raises the flag by itself.
    error = 0;
    EXPECT_EQ(ReadDoubleField(tail.c_str(), 250, 0, error), 0.0);
    EXPECT_EQ(error, 1);
}

class PreviewTest : public ::testing::Test {
protected:
    // Writes the bytes in binary mode, so that line ends and NUL characters reach the preview
    // unchanged, and removes the file before the result is judged.
    std::string Preview(const std::string& contents) {
        // Other test runs may share the temporary folder.
        path_ = ::testing::TempDir() + "kalvera-preview-" + std::to_string(::getpid()) + ".txt";
        FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
        std::optional<std::string> preview = BuildImportPreview(path_);
        std::remove(path_.c_str());
        EXPECT_TRUE(preview.has_value());
        return preview.value_or("");
    }
    std::string path_;
};

TEST_F(PreviewTest, RulersWidthAndPieces) {
    EXPECT_EQ(TensRuler().size(), 200u);
    // Index 9 is column 10. At index 100, column 101, the tens digit is 0 again, as hundreds are
    // not shown.
    EXPECT_EQ(TensRuler()[9], '1');
    EXPECT_EQ(TensRuler()[89], '9');
    EXPECT_EQ(TensRuler()[100], '0');
    EXPECT_EQ(UnitsRuler().substr(95, 10), "6789012345");

    EXPECT_EQ(Preview(""), "");
    // Fewer than 5 characters on the first line: 50 columns of ruler.
    EXPECT_EQ(Preview("ab\r\ncdefgh\n"),
              TensRuler().substr(0, 50) + "\r\n" + UnitsRuler().substr(0, 50) + "\r\nab\r\ncdefgh\r\n");
    // Six characters give 12 columns of ruler, and the last line gets a line end it did not have
    // in the file.
    EXPECT_EQ(Preview("abcdef"),
              TensRuler().substr(0, 12) + "\r\n" + UnitsRuler().substr(0, 12) + "\r\nabcdef\r\n");

    // A 300-character line is one piece; a 600-character one two; the rulers stop at 200.
    const std::string l300(300, 'a'), l600(600, 'b');
    EXPECT_EQ(Preview(l300 + "\n"), TensRuler() + "\r\n" + UnitsRuler() + "\r\n" + l300 + "\r\n");
    // A piece holds at most 511 characters, so 600 become 511 and 89.
    EXPECT_EQ(Preview(l600 + "\n"), TensRuler() + "\r\n" + UnitsRuler() + "\r\n" + l600.substr(0, 511) +
                                        "\r\n" + l600.substr(511) + "\r\n");

    // At most 100 lines; a line that starts with a NUL ends the preview.
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "line " + std::to_string(i) + "\n";
    const std::string shown = Preview(many);
    EXPECT_NE(shown.find("line 99\r\n"), std::string::npos);
    EXPECT_EQ(shown.find("line 100"), std::string::npos);
    // The length is given because the NUL inside would otherwise end the string there.
    EXPECT_EQ(Preview(std::string("first line\n\0binary\nafter\n", 26)).find("after"), std::string::npos);

    EXPECT_FALSE(BuildImportPreview(::testing::TempDir() + "no-such-file.txt").has_value());
}

// The selection from 6 to 14 covers the columns 7 to 14: position 6 + 1 = 7, length 14 - 6 = 8. An
// empty selection, or none at all (-1), yields no columns.
TEST(SelectedColumns, StartPlusOneAndEndMinusStart) {
    const std::optional<ColumnSelection> s = SelectedColumns(6, 14);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->position, 7);
    EXPECT_EQ(s->length, 8);
    EXPECT_FALSE(SelectedColumns(5, 5).has_value());
    EXPECT_FALSE(SelectedColumns(-1, -1).has_value());
}

} // namespace
} // namespace kalvera
