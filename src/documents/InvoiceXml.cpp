#include "InvoiceXml.h"

#include "platform/Error.h"

#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::Error;

namespace {

// pugixml's default set (predefined entities, CDATA, end-of-line handling)
// with the first text of an element kept inside the element node, which
// halves the nodes of a typical invoice document. White space that is all an
// element holds is kept for xml:space="preserve". No DOCTYPE node, no
// comments, no processing instructions.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single;

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void appendPiece(const char *text, bool preserve, std::string &out)
{
    if (!*text)
        return;
    if (preserve) {
        out += text;
        return;
    }
    bool started = false, gap = false;
    for (const char *p = text; *p; ++p) {
        if (isXmlSpace(*p)) {
            gap = started;
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
        }
        started = true;
        // Copy the run up to the next white space in one go.
        const char *end = p + 1;
        while (*end && !isXmlSpace(*end))
            ++end;
        out.append(p, size_t(end - p));
        p = end - 1;
    }
}

bool isText(pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

InvoiceXmlDocument::InvoiceXmlDocument(QByteArray utf8)
    : m_text(std::move(utf8))
{
    const pugi::xml_parse_result result =
        m_document.load_buffer_inplace(m_text.data(), size_t(m_text.size()), ParseOptions, pugi::encoding_utf8);
    if (!result)
        throw Error(QString::fromUtf8(result.description()) + u" ("_s + QString::number(result.offset) + u')');
    int roots = 0;
    for (pugi::xml_node child = m_document.first_child(); child; child = child.next_sibling())
        roots += child.type() == pugi::node_element;
    if (roots != 1)
        throw Error(u"Belgenin tek bir kök öğesi olmalı."_s);
}

bool spacePreserved(pugi::xml_node element, bool inherited)
{
    if (!element.first_attribute())
        return inherited;
    const pugi::xml_attribute space = element.attribute("xml:space");
    if (!space)
        return inherited;
    if (std::strcmp(space.value(), "preserve") == 0)
        return true;
    if (std::strcmp(space.value(), "default") == 0)
        return false;
    return inherited;
}

void appendText(pugi::xml_node element, bool inheritedPreserve, std::string &out)
{
    if (!element)
        return;
    const bool preserve = spacePreserved(element, inheritedPreserve);
    appendPiece(element.value(), preserve, out);
    pugi::xml_node node = element.first_child();
    if (!node)
        return;
    // Walk the subtree in document order without recursion; `states` holds
    // the white-space rule of every element entered below `element`.
    std::vector<bool> states{preserve};
    while (node) {
        bool descend = false;
        if (isText(node)) {
            appendPiece(node.value(), states.back(), out);
        } else if (node.type() == pugi::node_element) {
            const bool inner = spacePreserved(node, states.back());
            appendPiece(node.value(), inner, out);
            if (node.first_child()) {
                states.push_back(inner);
                descend = true;
            }
        }
        if (descend) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == element)
                return;
            states.pop_back();
        }
        node = node.next_sibling();
    }
}

std::string textOf(pugi::xml_node element, bool inheritedPreserve)
{
    std::string text;
    appendText(element, inheritedPreserve, text);
    return text;
}

QString qtextOf(pugi::xml_node element, bool inheritedPreserve)
{
    const std::string text = textOf(element, inheritedPreserve);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void firstChildren(pugi::xml_node parent, std::span<const char *const> names, pugi::xml_node *found)
{
    const size_t count = names.size();
    for (size_t i = 0; i < count; ++i)
        found[i] = pugi::xml_node();
    if (count == 0)
        return;
    // Children usually come in the listed order: try the name after the last
    // match first.
    size_t expected = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char *name = child.name();
        size_t k = expected;
        for (size_t tries = 0; tries < count; ++tries) {
            if (std::strcmp(names[k], name) == 0) {
                if (!found[k])
                    found[k] = child;
                expected = k + 1 == count ? 0 : k + 1;
                break;
            }
            k = k + 1 == count ? 0 : k + 1;
        }
    }
}

} // namespace medrova::documents
