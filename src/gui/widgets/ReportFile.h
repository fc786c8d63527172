#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QTemporaryFile;

namespace kalvera {

// A report too long to hold, kept in a temporary file of the user's temp folder that only its owner may
// read and that goes with this object. While the report is written it notes where every kLinesPerMark-th
// line begins, so that any line is read without reading the report up to it. A line is the text up to
// the next "\r\n" (the report's line end, never shown), or up to the end for a last line without one,
// the lines printing sees.
class ReportFile {
public:
    static constexpr qint64 kLinesPerMark = 64;

    ReportFile();
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Creates the file; false, with the reason in ErrorString, when it cannot be made.
    bool Open();
    // Adds a piece of the report. Any thread may write, one at a time, before Finish. After a failed
    // write the rest is dropped and Finish says so.
    void Append(std::string_view piece);
    // Ends the writing; false when some of the report could not be written.
    bool Finish();
    // Removes the file now, from any thread; nothing is written or read after.
    void Discard();
    QString ErrorString() const { return error_; }
    QString Path() const;

    qint64 Size() const { return size_; }
    qint64 LineCount() const { return lines_; }
    // The number of the line with the most bytes (its text is shown the widest in a fixed-pitch font).
    qint64 LongestLine() const { return longest_; }

    // Lines first to first + count - 1, as far as there are, decoded from UTF-8.
    QStringList Lines(qint64 first, qint64 count);
    // Where line n begins, and the line that holds the byte at offset.
    qint64 LineStart(qint64 n);
    qint64 LineAt(qint64 offset);
    // Bytes from offset on, at most size of them.
    QByteArray Read(qint64 offset, qint64 size);
    // The whole report as written; for small ones only.
    QByteArray ReadAll() { return Read(0, size_); }

    // The next place at or after from (before from, going backward) where text stands, without regard to
    // the case of ASCII letters, continuing from the other end when the report ends first; nullopt when it
    // stands nowhere. Reads the file a part at a time.
    std::optional<qint64> Find(const QByteArray& text, qint64 from, bool backward);

    // Reads the lines one after another from line first on, a part of the file at a time.
    class LineReader {
    public:
        LineReader(ReportFile& file, qint64 first);
        // False after the last line.
        bool Next(QString& line);

    private:
        bool Fill();
        ReportFile& file_;
        QByteArray buffer_;
        qsizetype at_ = 0;  // next unread byte of buffer_
        qint64 offset_ = 0; // file offset of buffer_'s first byte
        qint64 next_ = 0;   // number of the next line
    };

private:
    // Lines of the first line start at or before offset: the mark's line and its place.
    std::pair<qint64, qint64> MarkBefore(qint64 offset) const;
    QByteArray& ReadInto(QByteArray& buffer, qint64 offset, qint64 size);
    std::optional<qint64> FindForward(const std::string& folded, qint64 from, qint64 to);
    std::optional<qint64> FindBackward(const std::string& folded, qint64 from, qint64 to);

    std::unique_ptr<QTemporaryFile> file_;
    QString error_;
    bool failed_ = false;
    qint64 size_ = 0;
    qint64 lines_ = 0;     // lines ended by "\r\n" while writing; the last one too after Finish
    qint64 lineStart_ = 0; // where the line being written began
    bool afterCR_ = false; // the last byte written was "\r"
    qint64 longest_ = 0;
    qint64 longestBytes_ = -1;
    std::vector<qint64> marks_; // marks_[k]: where line k * kLinesPerMark begins
    QByteArray searchBuffer_;   // one part of a search at a time
};

} // namespace kalvera
