// An event-driven XML reader on expat: it walks a document once and tells
// its delegate of each element start (with the element's attributes), each
// run of characters and each element end, in document order.
//
// A run is all the text between two pieces of markup (tags, comments,
// processing instructions, CDATA boundaries, references): the pieces expat
// hands over apart (it reports line breaks on their own) are merged first.
// A reference (&amp;, &#65;) is markup: its replacement text is a run of its
// own, so "a&amp;b" gives the runs "a", "&" and "b". Whitespace runs are
// delivered like any other.
//
// Safety: a document that declares a document type (and with it any entity)
// is refused; nothing outside the document is ever loaded. A failed read
// stops at the fault; the delegate may have seen events up to it.
//
// Stateless between calls; one call runs on the caller's thread, any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

using XmlAttributes = std::map<std::string, std::string>;

class XmlEventReaderDelegate {
public:
    virtual ~XmlEventReaderDelegate();
    virtual void didStartElement(const std::string& name, const XmlAttributes& attributes);
    virtual void foundCharacters(const std::string& run);
    virtual void didEndElement(const std::string& name);
};

class XmlEventReader {
public:
    // True when the whole document was read; false with `error` set (a
    // malformed document, a document type declaration, an unreadable file).
    static bool parse(std::string_view xml, XmlEventReaderDelegate& delegate, std::string* error = nullptr);
    static bool parseFile(const std::string& path, XmlEventReaderDelegate& delegate, std::string* error = nullptr);
};

}  // namespace platform
