#pragma once
// Reading invoice documents with pugixml: the parse of the cleaned text and
// element values as the readers see them (white space normalised unless
// xml:space="preserve" applies).
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>
#include <span>
#include <string>

namespace medrova::documents {

// A parsed document that owns the text it was parsed from (parsed in place).
// Entities beyond the five predefined ones and character references are left
// as written, and nothing outside the file is ever read.
class InvoiceXmlDocument
{
public:
    // Throws medrova::platform::Error when `utf8` is not a well-formed document with
    // exactly one root element.
    explicit InvoiceXmlDocument(QByteArray utf8);
    InvoiceXmlDocument(const InvoiceXmlDocument &) = delete;
    InvoiceXmlDocument &operator=(const InvoiceXmlDocument &) = delete;

    pugi::xml_node root() const { return m_document.document_element(); }

private:
    QByteArray m_text;
    pugi::xml_document m_document;
};

// Whether white space is kept inside `element`: its own xml:space attribute
// ("preserve" or "default"), otherwise what it inherits.
bool spacePreserved(pugi::xml_node element, bool inherited);

// Appends the text content of `element` (all text below it, in document
// order) to `out`. Each piece of text is trimmed and its inner runs of blanks,
// tabs and line breaks become one blank, unless white space is preserved
// there. Nothing is appended for a null node. Nesting depth costs no stack.
void appendText(pugi::xml_node element, bool inheritedPreserve, std::string &out);
std::string textOf(pugi::xml_node element, bool inheritedPreserve);
QString qtextOf(pugi::xml_node element, bool inheritedPreserve);

// The first child element of each of `names` (null when absent), found in one
// pass over the children of `parent`.
void firstChildren(pugi::xml_node parent, std::span<const char *const> names, pugi::xml_node *found);

} // namespace medrova::documents
