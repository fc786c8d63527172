#include "import/TextImport.h"

#include "base/Cp1252.h"
#include "base/InputFile.h"
#include "base/InputRules.h"
#include "database/Database.h"
#include "import/FixedLine.h"

#include <stdexcept>

namespace kalvera {

std::string FileText(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

namespace {} // namespace

FixedTextRows::FixedTextRows(std::istream& file, const IMPORTSPEC& layout, const TableDef& table)
    : file_(file) {
    for (int i = 0; i < layout.n && i < kImportSpecSlots; ++i) {
        if (layout.length[i] <= 0)
            continue; // the file does not hold this field: the record keeps the table default
        const int field = table.FindField(layout.name[i]);
        columns_.push_back(layout.name[i]);
        fields_.push_back({layout.position[i], layout.length[i],
                           field >= 0 ? table.fields[static_cast<size_t>(field)].type : FieldType::Text});
    }
}

bool FixedTextRows::Next(std::vector<Variant>& values) {
    char line[kFixedLineColumns + 1];
    if (!ReadFixedLine(line, sizeof line, file_))
        return false;
    ++line_;
    // A NUL ends the line's text early; either way such a line is not text.
    if (std::char_traits<char>::length(line) != kFixedLineColumns)
        throw ImportError(Where() + " holds a NUL character: the file is not a text file.");
    values.resize(fields_.size());
    int error = 0; // the layout's lengths are above 0, a position below 1 reads as an empty field
    std::string text;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        switch (f.type) {
        case FieldType::Text:
            // The import refuses a control character, whichever code page the text came in.
            ReadTextField(line, f.position, f.length, text, error);
            values[i] = Variant(FileText(text));
            break;
        case FieldType::Single:
        case FieldType::Double:
            // What is no number goes on as its text, for the import to refuse by the field's name.
            if (const std::optional<double> number = ReadNumberField(line, f.position, f.length, error)) {
                values[i] = Variant(*number);
            } else {
                ReadTextField(line, f.position, f.length, text, error);
                values[i] = Variant(FileText(text));
            }
            break;
        }
    }
    return true;
}

std::string FixedTextRows::Where() const {
    return "Line " + std::to_string(line_);
}

std::optional<int> ImportTextFile(Database& db, ImportTarget target, const std::string& path,
                                  const IMPORTSPEC& layout) {
    InputFile file(path);
    if (!file.IsOpen())
        return std::nullopt;
    FixedTextRows rows(file.Stream(), layout, db.GetTableDef(ImportTable(target)));
    return ImportRows(db, target, rows, ImportRules::Text).records;
}

const std::string& TensRuler() {
    static const std::string ruler = [] {
        std::string hundred = "0        ";
        for (char d = '1'; d <= '9'; ++d)
            hundred += std::string(1, d) + "         ";
        hundred += ' ';
        return hundred + hundred;
    }();
    return ruler;
}

const std::string& UnitsRuler() {
    static const std::string ruler = [] {
        std::string r;
        for (int i = 0; i < 20; ++i)
            r += "1234567890";
        return r;
    }();
    return ruler;
}

std::optional<std::string> BuildImportPreview(const std::string& path) {
    InputFile file(path);
    if (!file.IsOpen())
        return std::nullopt;
    constexpr int kLines = 100;
    constexpr size_t kPiece = 511;
    std::string preview;
    std::string body;
    std::streambuf* in = file.Stream().rdbuf();
    using Traits = std::streambuf::traits_type;
    // A preview shows what could be read: a read failure ends it as the end of the file does.
    auto next = [in]() -> int {
        try {
            return in->sbumpc();
        } catch (const std::runtime_error&) {
            return Traits::eof();
        }
    };
    int lines = 0;
    size_t width = 0;
    while (lines < kLines) {
        std::string piece;
        bool ended = false; // by a line feed
        int c = 0;
        while (piece.size() < kPiece && (c = next()) != Traits::eof()) {
            if (c == '\n') {
                ended = true;
                break;
            }
            piece += static_cast<char>(c);
        }
        if (piece.empty() && !ended)
            break; // end of the file
        if (!piece.empty() && piece.front() == '\0')
            break;
        // The line reader of the runtime keeps text up to a NUL only.
        piece.resize(std::char_traits<char>::length(piece.c_str()));
        if (!piece.empty() && piece.back() == '\r' && ended)
            piece.pop_back();
        if (lines == 0)
            width = piece.size() < 5 ? 50 : 2 * piece.size();
        body += FileText(piece) + "\r\n";
        ++lines;
    }
    if (lines == 0)
        return preview;
    preview = TensRuler().substr(0, width) + "\r\n" + UnitsRuler().substr(0, width) + "\r\n" + body;
    return preview;
}

std::optional<ColumnSelection> SelectedColumns(int startOffset, int endOffset) {
    if (endOffset <= startOffset)
        return std::nullopt;
    return ColumnSelection{startOffset + 1, endOffset - startOffset};
}

} // namespace kalvera
