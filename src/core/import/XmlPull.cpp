/*
 * Splits XML into start, end and text events while its bytes are still arriving from a source
 * function, so that a document need not be held whole. Next drives the work: ReadDecoded turns the
 * source's bytes into UTF-8, Fill puts them into buf_, and the Read methods take them from there,
 * looking ahead with Peek at offsets from pos_. Fill may move or regrow that buffer, so a place in
 * it has to be kept relative to pos_, not as a pointer, across a Peek. Name, attributes and text
 * are reused from one event to the next, so a caller copies what it wants to keep. Syntax faults
 * leave as XmlSyntaxError.
 */
#include "import/XmlPull.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvera {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as name characters, so a name in multi-byte UTF-8 passes without
    // being decoded.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A character reference's code as UTF-8. Codes are taken modulo 2^32 and written without checking,
// as the document parser elsewhere does; text that is not valid UTF-8 is refused where it is stored.
void AppendUtf8(std::string& out, std::uint32_t code) {
    auto byte = [&](std::uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b & 0xFF)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // For example 0x20AC becomes E2 82 AC: its top 4 bits, the next 6 and the last 6.
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

constexpr const char* kStartTag = "Error parsing start element tag";
constexpr const char* kAttribute = "Error parsing element attribute";
constexpr const char* kEndTag = "Error parsing end element tag";
constexpr const char* kMismatch = "Start-end tags mismatch";
constexpr const char* kComment = "Error parsing comment";
constexpr const char* kCdata = "Error parsing CDATA section";
constexpr const char* kPi = "Error parsing document declaration/processing instruction";
constexpr const char* kDoctype = "Error parsing document type declaration";
constexpr const char* kTagType = "Could not determine tag type";

} // namespace

// A chunk of 0 is raised to 1: ReadText and ReadCdata loop while the text is shorter than the
// chunk, and with 0 they would return pieces without consuming anything.
XmlPull::XmlPull(Source source, std::size_t chunkBytes)
    : source_(std::move(source)), chunk_(std::max<std::size_t>(chunkBytes, 1)) {}

// Does not return, and the callers count on it: ReadMarkup, for one, ends in a call to it without
// a return value.
void XmlPull::Fail(const char* what) {
    throw XmlSyntaxError(what);
}

namespace {

// The encoding an XML declaration names, when it names one ("<?xml version="1.0" encoding="...").
std::string_view DeclaredEncoding(std::string_view data) {
    // The blank after "<?xml" is required, so that an instruction such as "<?xml-stylesheet" is
    // not taken for the declaration.
    if (data.size() < 6 || data.substr(0, 5) != "<?xml" || !IsSpace(data[5]))
        return {};
    for (std::size_t i = 6; i + 1 < data.size() && data[i] != '?'; ++i) {
        // In <?xml version="1.0" encoding="latin1"?> the word is found at 20, the "=" at 28, and
        // the result is latin1 without its quotes. A view into data is returned, so it lives no
        // longer than those bytes.
        if (data.compare(i, 8, "encoding") != 0)
            continue;
        std::size_t at = i + 8;
        while (at < data.size() && IsSpace(data[at]))
            ++at;
        if (at >= data.size() || data[at] != '=')
            return {};
        ++at;
        while (at < data.size() && IsSpace(data[at]))
            ++at;
        if (at >= data.size() || (data[at] != '"' && data[at] != '\''))
            return {};
        const char quote = data[at++];
        const std::size_t start = at;
        while (at < data.size() && IsNameChar(data[at]))
            ++at;
        if (at >= data.size() || data[at] != quote)
            return {};
        return data.substr(start, at - start);
    }
    return {};
}

// Only a is folded to lower case, so b must be given in lower case.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) == y;
           });
}

} // namespace

// Runs once, before anything is decoded. The bytes read here stay in raw_, with rawPos_ set behind
// a byte-order mark if there is one, and ReadDecoded hands them on before it asks the source for
// more.
void XmlPull::DetectEncoding() {
    raw_.resize(std::max<std::size_t>(chunk_, 256));
    auto readRaw = [&](std::size_t upTo) {
        // The source may give fewer bytes than asked for; a return of 0 alone means its end.
        while (!rawEof_ && rawEnd_ < upTo) {
            const std::size_t n = source_(raw_.data() + rawEnd_, upTo - rawEnd_);
            rawEof_ = n == 0;
            rawEnd_ += n;
        }
    };
    readRaw(4);
    // A place past the end reads as 0x100, which equals no byte, so a very short input is not
    // mistaken for one that holds zero bytes.
    auto at = [&](std::size_t i) { return i < rawEnd_ ? static_cast<unsigned char>(raw_[i]) : 0x100u; };
    // The order of the tests matters: FF FE 00 00 has to be tried before FF FE, and "<" with three
    // zero bytes before "<" with one, as the shorter pattern is the beginning of the longer.
    const unsigned d0 = at(0), d1 = at(1), d2 = at(2), d3 = at(3);
    // A byte-order mark, else the bytes of "<" or "<?" in each encoding, else a declaration.
    if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF) {
        encoding_ = Encoding::Utf32Be;
        rawPos_ = 4;
    } else if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0) {
        encoding_ = Encoding::Utf32Le;
        rawPos_ = 4;
    } else if (d0 == 0xFE && d1 == 0xFF) {
        encoding_ = Encoding::Utf16Be;
        rawPos_ = 2;
    } else if (d0 == 0xFF && d1 == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        rawPos_ = 2;
    } else if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF) {
        rawPos_ = 3;
    } else if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == '<') {
        encoding_ = Encoding::Utf32Be;
    } else if (d0 == '<' && d1 == 0 && d2 == 0 && d3 == 0) {
        encoding_ = Encoding::Utf32Le;
    } else if (d0 == 0 && d1 == '<') {
        encoding_ = Encoding::Utf16Be;
    } else if (d0 == '<' && d1 == 0) {
        encoding_ = Encoding::Utf16Le;
    } else if (d0 == '<' && d1 == '?') {
        // raw_ was made at least 256 bytes long above, so this fits. A declaration is looked for
        // within these bytes, and an encoding name other than the two below leaves the decoding
        // unchanged.
        readRaw(256);
        const std::string_view declared = DeclaredEncoding(std::string_view(raw_.data(), rawEnd_));
        if (SameLetters(declared, "iso-8859-1") || SameLetters(declared, "latin1"))
            encoding_ = Encoding::Latin1;
    }
}

// Gives up to size bytes of UTF-8; Fill takes 0 for the end of the input. For encodings other than
// UTF-8, size must be at least 4, or the loop below would not run and the input would seem to have
// ended.
std::size_t XmlPull::ReadDecoded(char* out, std::size_t size) {
    if (encoding_ == Encoding::Utf8) {
        if (rawPos_ < rawEnd_) {
            const std::size_t n = std::min(size, rawEnd_ - rawPos_);
            std::memcpy(out, raw_.data() + rawPos_, n);
            rawPos_ += n;
            return n;
        }
        return rawEof_ ? 0 : source_(out, size);
    }
    // Other encodings go in as UTF-8, a character at most 4 bytes; an unpaired surrogate is dropped, as
    // are the bytes of a last, incomplete character.
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(raw_[i]));
    };
    auto unit16 = [&](std::size_t i) {
        return encoding_ == Encoding::Utf16Le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
    };
    std::string decoded;
    std::size_t n = 0;
    while (n + 4 <= size) {
        // Four bytes are kept in view, enough for a surrogate pair or a UTF-32 unit. Moving the
        // few left to the front leaves room behind them; a request for no bytes at all would
        // return 0 and look like the end.
        if (rawEnd_ - rawPos_ < 4 && !rawEof_) {
            std::memmove(raw_.data(), raw_.data() + rawPos_, rawEnd_ - rawPos_);
            rawEnd_ -= rawPos_;
            rawPos_ = 0;
            const std::size_t got = source_(raw_.data() + rawEnd_, raw_.size() - rawEnd_);
            rawEof_ = got == 0;
            rawEnd_ += got;
            continue;
        }
        const std::size_t left = rawEnd_ - rawPos_;
        std::uint32_t code = 0;
        if (encoding_ == Encoding::Latin1) {
            if (left < 1)
                break;
            code = byte(rawPos_++);
        } else if (encoding_ == Encoding::Utf32Le || encoding_ == Encoding::Utf32Be) {
            if (left < 4)
                break;
            code = encoding_ == Encoding::Utf32Le ? byte(rawPos_) | (byte(rawPos_ + 1) << 8) |
                                                        (byte(rawPos_ + 2) << 16) | (byte(rawPos_ + 3) << 24)
                                                  : (byte(rawPos_) << 24) | (byte(rawPos_ + 1) << 16) |
                                                        (byte(rawPos_ + 2) << 8) | byte(rawPos_ + 3);
            rawPos_ += 4;
        } else {
            if (left < 2)
                break;
            code = unit16(rawPos_);
            if (code >= 0xD800 && code < 0xDC00) {
                // Fewer than four bytes remain only once the source has ended, so the second half
                // cannot follow any more.
                if (left < 4)
                    break;
                const std::uint32_t second = unit16(rawPos_ + 2);
                // Only the first unit is skipped, as the second may be a character of its own or
                // begin a valid pair.
                if (second < 0xDC00 || second >= 0xE000) {
                    rawPos_ += 2;
                    continue;
                }
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
                rawPos_ += 4;
            } else {
                rawPos_ += 2;
                if (code >= 0xDC00 && code < 0xE000)
                    continue;
            }
        }
        decoded.clear();
        AppendUtf8(decoded, code);
        // This cannot run past size: the loop goes on only with four bytes free, and AppendUtf8
        // writes no more than four.
        std::memcpy(out + n, decoded.data(), decoded.size());
        n += decoded.size();
    }
    return n;
}

// Adds bytes behind the unread ones, which it first moves to the front of buf_: pos_ becomes 0,
// while offsets from pos_ keep their meaning. False means that nothing was added and the input is
// at its end.
bool XmlPull::Fill() {
    if (eof_)
        return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (buf_.size() - end_ < 4) // room for one decoded character at least
        buf_.resize(std::max(buf_.size() * 2, end_ + 8));
    std::size_t n = ReadDecoded(buf_.data() + end_, buf_.size() - end_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    // The input is cut at its first NUL. The buffer therefore never holds one, and a '\0' from
    // Peek can only mean the end.
    if (const void* nul = std::memchr(buf_.data() + end_, 0, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(nul) - (buf_.data() + end_));
        eof_ = true;
    }
    end_ += n;
    return n > 0;
}

// Reads on until the byte at this offset is in the buffer, keeping all bytes from pos_ on. This
// lets a whole tag be examined before pos_ moves past it.
char XmlPull::PeekSlow(std::size_t offset) {
    while (pos_ + offset >= end_) {
        // A token longer than the buffer doubles it, so that it is read in O(its length).
        if (end_ - pos_ == buf_.size())
            buf_.resize(buf_.size() * 2);
        if (!Fill())
            return '\0';
    }
    return buf_[pos_ + offset];
}

bool XmlPull::Attribute(std::string_view name, std::string& value) const {
    // Names and values lie end to end in attributes_: a="1" b="22" is stored as a1b22 with the
    // spans 0,1,2 and 2,3,5. The name is compared with its prefix, the first of two equal names
    // wins, and value is left as it was when none matches.
    for (const Span& s : spans_) {
        if (std::string_view(attributes_).substr(s.name, s.value - s.name) == name) {
            value.assign(attributes_, s.value, s.end - s.value);
            return true;
        }
    }
    return false;
}

// Decodes the reference whose "&" is at this offset from pos_ and returns its length in bytes:
// "&#x41;" appends A and returns 6. When it is not a known, complete reference, 0 is returned and
// out is unchanged, and the callers keep the "&" as plain text.
std::size_t XmlPull::Reference(std::size_t at, std::string& out) {
    if (Peek(at + 1) == '#') {
        std::uint32_t code = 0;
        // Only a small x marks hexadecimal; "&#X41;" stops at the X and is no reference.
        const bool hex = Peek(at + 2) == 'x';
        std::size_t i = at + (hex ? 3 : 2);
        if (Peek(i) == ';')
            return 0;
        for (;; ++i) {
            const char c = Peek(i);
            if (c >= '0' && c <= '9')
                code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(c - '0');
            else if (hex && ((c | ' ') >= 'a' && (c | ' ') <= 'f'))
                code = code * 16u + static_cast<std::uint32_t>((c | ' ') - 'a' + 10);
            else if (c == ';')
                break;
            else
                return 0;
        }
        AppendUtf8(out, code);
        return i + 1 - at;
    }
    // The semicolon is part of each name, so "&amp" without it does not match.
    static constexpr struct {
        std::string_view name;
        char character;
    } kNamed[] = {{"amp;", '&'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}};
    for (const auto& named : kNamed) {
        std::size_t k = 0;
        while (k < named.name.size() && Peek(at + 1 + k) == named.name[k])
            ++k;
        if (k == named.name.size()) {
            out += named.character;
            return k + 1;
        }
    }
    return 0;
}

XmlPull::Event XmlPull::Next() {
    if (!started_) {
        started_ = true;
        DetectEncoding();
        buf_.resize(std::max<std::size_t>(chunk_, 8));
    }
    // An empty element such as <si/> has given its Start; its End follows here, without reading
    // further.
    if (pendingEnd_) {
        pendingEnd_ = false;
        popPending_ = true;
        popName_ = false;
        return Event::End;
    }
    // An element is closed only at the call after its End, so that its depth is the same at Start
    // and End. An empty element put no name on the stack, hence popName_.
    if (popPending_) {
        popPending_ = false;
        if (popName_) {
            openNames_.resize(openStarts_.back());
            openStarts_.pop_back();
        }
        --depth_;
    }
    for (;;) {
        // A CDATA section longer than a chunk goes on here, before its content could be taken for
        // markup. Outside the root element its pieces are dropped.
        if (inCdata_) {
            ReadCdata(false);
            if (depth_ > 0)
                return Event::Text;
            continue;
        }
        if (pos_ == end_ && !Fill()) {
            if (depth_ > 0)
                Fail(kMismatch);
            if (!sawElement_)
                Fail("No document element found");
            return Event::Done;
        }
        if (buf_[pos_] != '<') {
            if (depth_ > 0)
                return ReadText();
            while (pos_ < end_ && buf_[pos_] != '<')
                ++pos_;
            continue;
        }
        // Any markup, even a comment, ends a text node: "ab<!-- -->cd" gives two nodes. Callers
        // that keep just the first node of an element depend on this.
        inText_ = false;
        Event event;
        if (ReadMarkup(event))
            return event;
    }
}

// Returns one piece of a text node. A piece ends at "<", at the end of the input or once it has
// reached the chunk size, which the last run copied may exceed; inText_ stays set, so the next
// piece is not marked as the start of a node.
XmlPull::Event XmlPull::ReadText() {
    text_.clear();
    textStartsNode_ = !inText_;
    inText_ = true;
    while (text_.size() < chunk_) {
        if (pos_ == end_ && !Fill())
            break;
        const char c = buf_[pos_];
        if (c == '<')
            break;
        if (c == '&') {
            if (const std::size_t n = Reference(0, text_)) {
                pos_ += n;
            } else {
                text_ += '&';
                ++pos_;
            }
            continue;
        }
        if (c == '\r') {
            text_ += '\n';
            ++pos_;
            // Peek rather than buf_, because the line feed of a CR LF pair may not have been read
            // yet.
            if (Peek(0) == '\n')
                ++pos_;
            continue;
        }
        std::size_t run = pos_ + 1;
        while (run < end_ && buf_[run] != '<' && buf_[run] != '&' && buf_[run] != '\r')
            ++run;
        text_.append(buf_.data() + pos_, run - pos_);
        pos_ = run;
    }
    return Event::Text;
}

// Expects pos_ at a "<". True means that event is set; false that the markup was passed over and
// Next should go on.
bool XmlPull::ReadMarkup(Event& event) {
    const char c = Peek(1);
    if (c == '/') {
        event = ReadEndTag();
        return true;
    }
    if (IsNameStart(c)) {
        event = ReadStartTag();
        return true;
    }
    if (c == '?') {
        if (!IsNameStart(Peek(2)))
            Fail(kPi);
        pos_ += 2;
        SkipPast("?>", kPi);
        return false;
    }
    if (c != '!')
        Fail(kTagType);
    if (Peek(2) == '-') {
        if (Peek(3) != '-')
            Fail(kComment);
        // The opening is skipped whole so that its dashes cannot count towards the end: "<!-->"
        // does not close itself.
        pos_ += 4;
        SkipPast("-->", kComment);
        return false;
    }
    const auto follows = [&](std::string_view word) {
        for (std::size_t k = 0; k < word.size(); ++k)
            if (Peek(2 + k) != word[k])
                return false;
        return true;
    };
    if (Peek(2) == '[') {
        if (!follows("[CDATA["))
            Fail(kCdata);
        pos_ += 9;
        ReadCdata(true);
        // An empty section still gives a Text event with empty text, and so counts as a node.
        event = Event::Text;
        return depth_ > 0;
    }
    if (Peek(2) == 'D') {
        if (!follows("DOCTYPE") || depth_ > 0)
            Fail(kDoctype);
        pos_ += 9;
        SkipDoctype();
        return false;
    }
    Fail(kTagType);
}

// Works on offsets from pos_, which moves only when the tag is complete, so the whole tag stays in
// buf_ and its names can be copied from there. ReadMarkup has already checked the first character
// of the name.
XmlPull::Event XmlPull::ReadStartTag() {
    std::size_t i = 1;
    while (IsNameChar(Peek(i)))
        ++i;
    name_.assign(buf_.data() + pos_ + 1, i - 1);
    attributes_.clear();
    spans_.clear();
    bool empty = false;
    char c = Peek(i);
    if (c == '>') {
        ++i;
    } else if (c == '/') {
        if (Peek(i + 1) != '>')
            Fail(kStartTag);
        i += 2;
        empty = true;
    } else if (IsSpace(c)) {
        for (;;) {
            while (IsSpace(Peek(i)))
                ++i;
            c = Peek(i);
            if (IsNameStart(c)) {
                const std::size_t nameAt = i;
                while (IsNameChar(Peek(i)))
                    ++i;
                Span span{attributes_.size(), 0, 0};
                attributes_.append(buf_.data() + pos_ + nameAt, i - nameAt);
                span.value = attributes_.size();
                while (IsSpace(Peek(i)))
                    ++i;
                if (Peek(i) != '=')
                    Fail(kAttribute);
                ++i;
                while (IsSpace(Peek(i)))
                    ++i;
                const char quote = Peek(i);
                if (quote != '"' && quote != '\'')
                    Fail(kAttribute);
                ++i;
                for (;;) {
                    c = Peek(i);
                    if (c == quote) {
                        ++i;
                        break;
                    }
                    if (c == '\0')
                        Fail(kAttribute);
                    // A "&" that starts no reference falls through and is stored as it stands.
                    if (c == '&') {
                        if (const std::size_t n = Reference(i, attributes_)) {
                            i += n;
                            continue;
                        }
                    }
                    // Line ends and tabs in a value read as blanks.
                    if (c == '\r' && Peek(i + 1) == '\n')
                        ++i;
                    // Only line ends written directly become blanks; one given as "&#10;" went in
                    // through Reference and stays a line end.
                    attributes_ += IsSpace(c) ? ' ' : c;
                    ++i;
                }
                span.end = attributes_.size();
                spans_.push_back(span);
                // Attributes need a blank between them: a="1"b="2" is refused.
                if (IsNameStart(Peek(i)))
                    Fail(kAttribute);
            } else if (c == '/') {
                if (Peek(i + 1) != '>')
                    Fail(kStartTag);
                i += 2;
                empty = true;
                break;
            } else if (c == '>') {
                ++i;
                break;
            } else {
                Fail(kStartTag);
            }
        }
    } else {
        Fail(kStartTag);
    }
    pos_ += i;
    sawElement_ = true;
    ++depth_;
    if (empty) {
        pendingEnd_ = true;
    } else {
        // The names of open elements lie end to end in openNames_, with the start of each in
        // openStarts_: sst and si give "sstsi" and 0, 3. ReadEndTag compares with the last one,
        // and Next cuts it off.
        openStarts_.push_back(openNames_.size());
        openNames_ += name_;
    }
    return Event::Start;
}

XmlPull::Event XmlPull::ReadEndTag() {
    // Checked first because openStarts_ is empty at depth 0 and has no last entry to take.
    if (depth_ == 0)
        Fail(kMismatch);
    const std::string_view open = std::string_view(openNames_).substr(openStarts_.back());
    std::size_t i = 2, k = 0;
    for (char c = Peek(i); IsNameChar(c); c = Peek(++i)) {
        if (k >= open.size() || c != open[k])
            Fail(kMismatch);
        ++k;
    }
    // Catches a closing name that is only the beginning of the open one, such as </s> for <si>; a
    // longer or different name fails in the loop.
    if (k != open.size())
        Fail(kMismatch);
    while (IsSpace(Peek(i)))
        ++i;
    if (Peek(i) != '>')
        Fail(kEndTag);
    pos_ += i + 1;
    // The name is copied since the next call to Next removes it from openNames_.
    name_.assign(open);
    popPending_ = true;
    popName_ = true;
    return Event::End;
}

// Reads one piece of a section; first tells whether it begins the node. When the content ends
// exactly at the chunk size, "]]>" is met by the next call, which then gives an empty piece.
void XmlPull::ReadCdata(bool first) {
    text_.clear();
    textStartsNode_ = first;
    inCdata_ = true;
    while (text_.size() < chunk_) {
        if (pos_ == end_ && !Fill())
            Fail(kCdata);
        const char c = buf_[pos_++];
        if (c == ']') {
            // Brackets are counted, not stored, until the next character shows whether they belong
            // to "]]>". The count outlives the call, so a terminator may be split between reads or
            // pieces. "a]]]>" gives "a]": of three brackets, two belong to the end.
            ++cdataBrackets_;
            continue;
        }
        if (c == '>' && cdataBrackets_ >= 2) {
            text_.append(cdataBrackets_ - 2, ']');
            cdataBrackets_ = 0;
            inCdata_ = false;
            return;
        }
        text_.append(cdataBrackets_, ']');
        cdataBrackets_ = 0;
        if (c == '\r') {
            text_ += '\n';
            if (Peek(0) == '\n')
                ++pos_;
        } else {
            text_ += c;
        }
    }
}

void XmlPull::SkipPast(std::string_view terminator, const char* error) {
    // The terminators ("?>", "-->", "]]>") repeat only their first character, so a count of the
    // characters matched is enough.
    std::size_t matched = 0;
    while (matched < terminator.size()) {
        if (pos_ == end_ && !Fill())
            Fail(error);
        const char c = buf_[pos_++];
        // After "--" a further dash keeps the count at 2, so "--->" also ends a comment. Otherwise
        // a mismatch starts over, at 1 if the character could itself begin the terminator.
        if (c == terminator[matched])
            ++matched;
        else if (!(matched == terminator.size() - 1 && matched > 1 && c == terminator[0]))
            matched = c == terminator[0] ? 1 : 0;
    }
}

// Starts behind "<!DOCTYPE" and counts the declarations nested in it. In <!DOCTYPE a [<!ENTITY b
// ">">]> the quoted ">" is ignored, the next one closes ENTITY and the last ends the whole.
// Nothing declared is recorded, so a later "&b;" stays as plain text.
void XmlPull::SkipDoctype() {
    std::size_t depth = 0;
    char quote = 0;
    for (;;) {
        if (pos_ == end_ && !Fill())
            Fail(kDoctype);
        const char c = buf_[pos_];
        if (quote) {
            quote = c == quote ? 0 : quote;
            ++pos_;
        } else if (c == '"' || c == '\'') {
            quote = c;
            ++pos_;
        } else if (c == '<') {
            // Comments and instructions are skipped as a whole, since a quote or ">" inside them
            // would upset the counting.
            if (Peek(1) == '!' && Peek(2) == '-' && Peek(3) == '-') {
                pos_ += 4;
                SkipPast("-->", kDoctype);
            } else if (Peek(1) == '?') {
                pos_ += 2;
                SkipPast("?>", kDoctype);
            } else if (Peek(1) == '!') {
                ++depth;
                pos_ += 2;
            } else {
                Fail(kDoctype);
            }
        } else if (c == '>') {
            ++pos_;
            if (depth == 0)
                return;
            --depth;
        } else {
            ++pos_;
        }
    }
}

} // namespace kalvera
