#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// XML that cannot be read; the text says what was wrong.
class XmlSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an XML document as a sequence of events, pulling its bytes in chunks, so that a large part of a
// workbook is never held whole: only the tag being read is kept together (the buffer grows only for a
// tag longer than a chunk). It reads as the document parser elsewhere in the program does: UTF-8 (a
// byte-order mark skipped), UTF-16 or UTF-32 (told by a mark or by how "<" is written), or Latin-1
// when the declaration names it; the five predefined entities and character references replaced,
// other entities left as written and a document type skipped (nothing is ever expanded); comments and
// processing instructions skipped; line ends made "\n"; a NUL byte ends the document; text outside
// every element ignored. Elements are checked to nest; nothing is validated beyond that.
class XmlPull {
public:
    // Fills the buffer with up to size bytes and returns how many; 0 at the end of the document.
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
    enum class Event { Start, End, Text, Done };

    XmlPull(Source source, std::size_t chunkBytes);

    // The next event; Done at the end of a well-formed document. Throws XmlSyntaxError.
    Event Next();

    // Start and End: the element's name as written, prefix included.
    std::string_view Name() const { return name_; }
    // Start: the value of the attribute of exactly that name, entities replaced; false when absent.
    bool Attribute(std::string_view name, std::string& value) const;
    // Text: a piece of a text node or CDATA section, entities replaced. A node may come in pieces;
    // TextStartsNode tells the first piece of each. Markup of any kind ends a node.
    std::string_view Text() const { return text_; }
    bool TextStartsNode() const { return textStartsNode_; }
    // The elements open at the event: a Start and its End count their own element.
    std::size_t Depth() const { return depth_; }

private:
    char Peek(std::size_t offset) { return pos_ + offset < end_ ? buf_[pos_ + offset] : PeekSlow(offset); }
    char PeekSlow(std::size_t offset);
    bool Fill();
    void DetectEncoding();
    std::size_t ReadDecoded(char* out, std::size_t size);
    [[noreturn]] static void Fail(const char* what);

    Event ReadText();
    bool ReadMarkup(Event& event);
    Event ReadStartTag();
    Event ReadEndTag();
    void ReadCdata(bool first);
    void SkipPast(std::string_view terminator, const char* error);
    void SkipDoctype();
    // Decodes the reference at offset (at its '&') into out; returns its length, 0 when it is none.
    std::size_t Reference(std::size_t offset, std::string& out);

    Source source_;
    std::size_t chunk_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    enum class Encoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Latin1 } encoding_ = Encoding::Utf8;
    std::vector<char> raw_; // undecoded bytes: the first few, and all of a document not in UTF-8
    std::size_t rawPos_ = 0, rawEnd_ = 0;
    bool rawEof_ = false;

    std::string name_;
    struct Span {
        std::size_t name, value, end; // offsets into attributes_
    };
    std::string attributes_;
    std::vector<Span> spans_;
    std::string text_;
    bool textStartsNode_ = false;
    bool inText_ = false;
    bool inCdata_ = false;
    std::size_t cdataBrackets_ = 0;
    bool pendingEnd_ = false; // a <name/> owes its End
    bool popPending_ = false, popName_ = false;
    bool sawElement_ = false;
    std::size_t depth_ = 0;
    std::string openNames_; // the names of the open elements, one after another
    std::vector<std::size_t> openStarts_;
};

} // namespace kalvera
