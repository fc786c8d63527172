#include "widgets/ReportFile.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace kalvera {

namespace {

// What is read from the file at a time: a screenful of lines and a far search alike.
constexpr qint64 kReadPart = 256 * 1024;
constexpr qint64 kSearchPart = 4 * 1024 * 1024;

void FoldAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// Where the line that starts at `from` ends ("\r\n" or the end of the bytes), and whether "\r\n" ended it.
qsizetype LineEnd(const QByteArray& bytes, qsizetype from, bool& ended) {
    for (qsizetype at = from;;) {
        const qsizetype lf = bytes.indexOf('\n', at);
        if (lf < 0)
            break;
        if (lf > from && bytes[lf - 1] == '\r') {
            ended = true;
            return lf - 1;
        }
        at = lf + 1;
    }
    ended = false;
    return bytes.size();
}

} // namespace

ReportFile::ReportFile() : marks_{0} {}

ReportFile::~ReportFile() = default;

bool ReportFile::Open() {
    // Owner-only: QTemporaryFile creates its file readable and writable by the user alone, under a
    // name no one else can take first, and removes it when it goes.
    file_ =
        std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kalvera-report-XXXXXX.txt")));
    if (!file_->open()) {
        error_ = file_->errorString();
        file_.reset();
        failed_ = true;
        return false;
    }
    return true;
}

void ReportFile::Discard() {
    failed_ = true;
    if (file_)
        file_->remove();
}

QString ReportFile::Path() const {
    return file_ ? file_->fileName() : QString();
}

void ReportFile::Append(std::string_view piece) {
    if (failed_ || !file_ || piece.empty())
        return;
    const char* data = piece.data();
    const size_t n = piece.size();
    for (size_t at = 0; at < n;) {
        const void* found = std::memchr(data + at, '\n', n - at);
        if (!found)
            break;
        const size_t k = static_cast<size_t>(static_cast<const char*>(found) - data);
        const bool crlf = k > 0 ? data[k - 1] == '\r' : afterCR_;
        if (crlf) {
            const qint64 end = size_ + static_cast<qint64>(k) - 1;
            if (end - lineStart_ > longestBytes_) {
                longestBytes_ = end - lineStart_;
                longest_ = lines_;
            }
            ++lines_;
            lineStart_ = end + 2;
            if (lines_ % kLinesPerMark == 0)
                marks_.push_back(lineStart_);
        }
        at = k + 1;
    }
    if (file_->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        error_ = file_->errorString();
        failed_ = true;
        return;
    }
    size_ += static_cast<qint64>(n);
    afterCR_ = data[n - 1] == '\r';
}

bool ReportFile::Finish() {
    if (!file_)
        return false;
    if (!failed_ && !file_->flush()) {
        error_ = file_->errorString();
        failed_ = true;
    }
    if (lineStart_ < size_) {
        // The last line, without a line end.
        if (size_ - lineStart_ > longestBytes_) {
            longestBytes_ = size_ - lineStart_;
            longest_ = lines_;
        }
        ++lines_;
        lineStart_ = size_;
    }
    return !failed_;
}

QByteArray ReportFile::Read(qint64 offset, qint64 size) {
    if (!file_ || !file_->isOpen() || offset < 0 || size <= 0 || !file_->seek(offset))
        return {};
    return file_->read(size);
}

QByteArray& ReportFile::ReadInto(QByteArray& buffer, qint64 offset, qint64 size) {
    // The same buffer part after part: a new one each time costs the system more than the search.
    buffer.resize(static_cast<qsizetype>(std::max<qint64>(size, 0)));
    qint64 got = 0;
    if (file_ && file_->isOpen() && offset >= 0 && size > 0 && file_->seek(offset))
        got = std::max<qint64>(file_->read(buffer.data(), size), 0);
    buffer.resize(static_cast<qsizetype>(got));
    return buffer;
}

std::pair<qint64, qint64> ReportFile::MarkBefore(qint64 offset) const {
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), offset);
    const qint64 k = static_cast<qint64>(after - marks_.begin()) - 1;
    return {k * kLinesPerMark, marks_[static_cast<size_t>(std::max<qint64>(k, 0))]};
}

ReportFile::LineReader::LineReader(ReportFile& file, qint64 first) : file_(file) {
    first = std::clamp<qint64>(first, 0, file.lines_);
    const qint64 mark = std::min(first / kLinesPerMark, static_cast<qint64>(file.marks_.size()) - 1);
    offset_ = file.marks_[static_cast<size_t>(mark)];
    next_ = mark * kLinesPerMark;
    QString skipped;
    while (next_ < first && Next(skipped)) {
    }
}

bool ReportFile::LineReader::Fill() {
    const qint64 end = offset_ + buffer_.size();
    if (end >= file_.size_)
        return false;
    // Keep the unread bytes; the line being looked at may have begun in them.
    buffer_.remove(0, at_);
    offset_ += at_;
    at_ = 0;
    const QByteArray more = file_.Read(end, kReadPart);
    if (more.isEmpty())
        return false;
    buffer_.append(more);
    return true;
}

bool ReportFile::LineReader::Next(QString& line) {
    if (next_ >= file_.lines_)
        return false;
    for (;;) {
        bool ended = false;
        const qsizetype end = LineEnd(buffer_, at_, ended);
        // Without a line end in what is read, read on; the "\r" of one may be the last byte read.
        if (ended || !Fill()) {
            line = QString::fromUtf8(buffer_.constData() + at_, end - at_);
            at_ = ended ? end + 2 : buffer_.size();
            ++next_;
            return true;
        }
    }
}

QStringList ReportFile::Lines(qint64 first, qint64 count) {
    QStringList lines;
    if (first < 0 || count <= 0 || first >= lines_)
        return lines;
    LineReader reader(*this, first);
    QString line;
    for (qint64 k = 0; k < count && reader.Next(line); ++k)
        lines.append(line);
    return lines;
}

qint64 ReportFile::LineStart(qint64 n) {
    if (n <= 0)
        return 0;
    if (n >= lines_)
        return size_;
    const qint64 mark = std::min(n / kLinesPerMark, static_cast<qint64>(marks_.size()) - 1);
    qint64 at = marks_[static_cast<size_t>(mark)];
    for (qint64 line = mark * kLinesPerMark; line < n;) {
        const QByteArray part = Read(at, kReadPart);
        if (part.isEmpty())
            return size_;
        // Line ends wholly inside this part; a "\r" at its end is looked at again with the next.
        qsizetype from = 0;
        for (;;) {
            bool ended = false;
            const qsizetype end = LineEnd(part, from, ended);
            if (!ended)
                break;
            from = end + 2;
            if (++line == n)
                return at + from;
        }
        at += from > 0 ? from : std::max<qsizetype>(part.size() - 1, 1);
    }
    return at;
}

qint64 ReportFile::LineAt(qint64 offset) {
    if (offset <= 0 || lines_ == 0)
        return 0;
    if (offset >= size_)
        return lines_ - 1;
    auto [line, at] = MarkBefore(offset);
    // At most a mark's lines to walk: the part read holds them unless lines run to kilobytes.
    for (;;) {
        const QByteArray part = Read(at, kReadPart);
        if (part.isEmpty())
            return std::min(line, lines_ - 1);
        qsizetype from = 0;
        for (;;) {
            bool ended = false;
            const qsizetype end = LineEnd(part, from, ended);
            if (!ended)
                break;
            if (offset < at + end + 2)
                return line;
            from = end + 2;
            ++line;
        }
        if (at + part.size() >= size_)
            return std::min(line, lines_ - 1);
        at += from > 0 ? from : std::max<qsizetype>(part.size() - 1, 1);
    }
}

namespace {

// Where the folded text stands first (or last) in a part of the report, which is folded in place.
std::optional<qsizetype> Search(QByteArray& part, const std::string& folded, bool last) {
    char* const begin = part.data();
    char* const end = begin + part.size();
    // Eight bytes at a time: a byte below 0x80 from 'A' to 'Z' gets 0x20 added. Folding is most of a
    // search through hundreds of megabytes.
    char* c = begin;
    for (; end - c >= 8; c += 8) {
        std::uint64_t x;
        std::memcpy(&x, c, 8);
        const std::uint64_t low = x & 0x7f7f7f7f7f7f7f7fULL;
        const std::uint64_t fromA = low + 0x3f3f3f3f3f3f3f3fULL; // high bit set from 'A' on
        const std::uint64_t pastZ = low + 0x2525252525252525ULL; // high bit set past 'Z'
        const std::uint64_t upper = ~x & (fromA ^ pastZ) & 0x8080808080808080ULL;
        x |= upper >> 2;
        std::memcpy(c, &x, 8);
    }
    for (; c != end; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    const std::boyer_moore_horspool_searcher searcher(folded.begin(), folded.end());
    std::optional<qsizetype> found;
    for (char* from = begin;;) {
        char* const at = std::search(from, end, searcher);
        if (at == end)
            return found;
        found = static_cast<qsizetype>(at - begin);
        if (!last)
            return found;
        from = at + 1;
    }
}

} // namespace

std::optional<qint64> ReportFile::FindForward(const std::string& folded, qint64 from, qint64 to) {
    const qint64 n = static_cast<qint64>(folded.size());
    for (qint64 at = std::max<qint64>(from, 0); at + n <= to;) {
        QByteArray& part = ReadInto(searchBuffer_, at, std::min(kSearchPart, to - at));
        if (part.size() < n)
            return std::nullopt;
        if (const std::optional<qsizetype> found = Search(part, folded, false))
            return at + *found;
        // The next part starts where a match cut by this part's end would.
        at += part.size() - n + 1;
    }
    return std::nullopt;
}

std::optional<qint64> ReportFile::FindBackward(const std::string& folded, qint64 from, qint64 to) {
    const qint64 n = static_cast<qint64>(folded.size());
    from = std::max<qint64>(from, 0);
    for (qint64 end = std::min(to, size_); end - from >= n;) {
        const qint64 start = std::max(from, end - kSearchPart);
        QByteArray& part = ReadInto(searchBuffer_, start, end - start);
        if (const std::optional<qsizetype> found = Search(part, folded, true))
            return start + *found;
        if (start == from)
            break;
        end = start + n - 1;
    }
    return std::nullopt;
}

std::optional<qint64> ReportFile::Find(const QByteArray& text, qint64 from, bool backward) {
    if (text.isEmpty() || !file_)
        return std::nullopt;
    std::string folded = text.toStdString();
    FoldAscii(folded);
    const qint64 n = static_cast<qint64>(folded.size());
    from = std::clamp<qint64>(from, 0, size_);
    if (!backward) {
        if (const auto found = FindForward(folded, from, size_))
            return found;
        return FindForward(folded, 0, std::min(size_, from + n - 1));
    }
    if (const auto found = FindBackward(folded, 0, std::min(size_, from + n - 1)))
        return found;
    return FindBackward(folded, from, size_);
}

} // namespace kalvera
