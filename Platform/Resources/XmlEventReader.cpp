/*
 * Feeds a document to expat in one call and turns its callbacks into delegate events. The handlers
 * share one ReadState, reached through expat's user data: character data gathers there, and the
 * handlers for tags, comments and other markup flush it first, so the delegate hears everything in
 * document order. A handler that refuses the document leaves its reason in the same state and
 * stops the parser; parse picks it up once expat returns.
 */
#include "Platform/Resources/XmlEventReader.h"

#include <expat.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace platform {

XmlEventReaderDelegate::~XmlEventReaderDelegate() = default;
void XmlEventReaderDelegate::didStartElement(const std::string&, const XmlAttributes&) {}
void XmlEventReaderDelegate::foundCharacters(const std::string&) {}
void XmlEventReaderDelegate::didEndElement(const std::string&) {}

namespace {

struct ReadState {
    XML_Parser parser;
    std::string_view document;
    XmlEventReaderDelegate* delegate;
    std::string pending;
    bool hasPending = false;
    std::string refusal;

    // Empties the buffer and clears the flag before the delegate is called, so a run is handed
    // over once. With nothing pending it does nothing, so two tags in a row give no empty run.
    void flush() {
        if (!hasPending) return;
        std::string run;
        run.swap(pending);
        hasPending = false;
        delegate->foundCharacters(run);
    }
    // Expat points its byte index at the start of the input the event came
    // from; text can only start with "&" when it is a reference.
    bool eventIsReference() const {
        // The index counts from the first byte given to XML_Parse, so it fits document only
        // because parse passes the whole text in one call. It is -1 when expat has no current
        // event.
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        return at >= 0 && static_cast<std::size_t>(at) < document.size() && document[static_cast<std::size_t>(at)] == '&';
    }
};

ReadState& stateOf(void* userData) { return *static_cast<ReadState*>(userData); }

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    ReadState& s = stateOf(userData);
    s.flush();
    XmlAttributes attrs;
    // Expat passes names and values in turn and ends the list with a null: "id", "7", null gives
    // attrs["id"] = "7".
    for (const XML_Char** a = attributes; a && a[0] && a[1]; a += 2) attrs[a[0]] = a[1];
    s.delegate->didStartElement(name, attrs);
}

void XMLCALL onEnd(void* userData, const XML_Char* name) {
    ReadState& s = stateOf(userData);
    s.flush();
    s.delegate->didEndElement(name);
}

void XMLCALL onCharacters(void* userData, const XML_Char* text, int length) {
    ReadState& s = stateOf(userData);
    // With "a&#65;b", "a" waits in pending, the reference flushes it and goes out at once as "A",
    // and "b" waits for the next markup.
    if (s.eventIsReference()) {
        s.flush();
        s.delegate->foundCharacters(std::string(text, static_cast<std::size_t>(length)));
        return;
    }
    s.pending.append(text, static_cast<std::size_t>(length));
    s.hasPending = true;
}

void XMLCALL onComment(void* userData, const XML_Char*) { stateOf(userData).flush(); }
void XMLCALL onProcessingInstruction(void* userData, const XML_Char*, const XML_Char*) { stateOf(userData).flush(); }
void XMLCALL onCdataBoundary(void* userData) { stateOf(userData).flush(); }

void XMLCALL onDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    ReadState& s = stateOf(userData);
    // After a stop expat reports just a general abort, so the reason is kept here for parse to
    // prefer. XML_FALSE makes the stop final rather than resumable.
    s.refusal = "document type declarations are refused";
    XML_StopParser(s.parser, XML_FALSE);
}

void XMLCALL onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    ReadState& s = stateOf(userData);
    s.refusal = "entity declarations are refused";
    XML_StopParser(s.parser, XML_FALSE);
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool XmlEventReader::parse(std::string_view xml, XmlEventReaderDelegate& delegate, std::string* error) {
    // XML_Parse takes its length as an int, so a larger size would not survive the cast below.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        setError(error, "document too large");
        return false;
    }
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        setError(error, "out of memory");
        return false;
    }
    ReadState state{parser, xml, &delegate, {}, false, {}};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetCommentHandler(parser, onComment);
    XML_SetProcessingInstructionHandler(parser, onProcessingInstruction);
    XML_SetCdataSectionHandler(parser, onCdataBoundary, onCdataBoundary);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetEntityDeclHandler(parser, onEntityDeclaration);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // XML_TRUE marks the end of the input, which turns an element still open, or an empty
    // document, into an error. Text still pending at a failure is not delivered.
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    bool ok = status == XML_STATUS_OK;
    if (!ok) {
        if (!state.refusal.empty()) {
            setError(error, state.refusal);
        } else {
            std::ostringstream text;
            // Message and line number are read out of the parser, so this has to come before
            // XML_ParserFree.
            text << XML_ErrorString(XML_GetErrorCode(parser)) << " at line " << XML_GetCurrentLineNumber(parser);
            setError(error, text.str());
        }
    }
    XML_ParserFree(parser);
    return ok;
}

bool XmlEventReader::parseFile(const std::string& path, XmlEventReaderDelegate& delegate, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open " + path);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        setError(error, "cannot read " + path);
        return false;
    }
    // The temporary string lives until parse returns, which keeps the view into it valid
    // throughout.
    return parse(content.str(), delegate, error);
}

}  // namespace platform
