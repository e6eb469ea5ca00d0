/*
 * Wraps libxml2's tree. Document owns the xmlDoc and frees it whole on destruction, while Element
 * is a non-owning handle holding a raw node pointer. Each handle dangles once its node is detached
 * or its document is freed. Parse first runs a one-time setup that installs a process-wide loader,
 * which refuses and counts every external entity or DTD load. Names, attribute values and text are
 * copied out into std::string.
 */
#include "Platform/XML/XMLDocument.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <climits>
#include <mutex>

namespace dv::xml {

namespace {

// Only a tally that no other data depends on, so relaxed ordering suffices.
std::atomic<std::size_t> refusedLoads{0};

// Returning null makes libxml2 treat the external load as failed.
xmlParserInputPtr refuseEveryLoad(const char*, const char*, xmlParserCtxtPtr) {
    refusedLoads.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void setUpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Process-wide, so every libxml2 user in the process (the SVG renderer included)
        // is kept from reading files or the network through entities and DTDs.
        xmlSetExternalEntityLoader(refuseEveryLoad);
    });
}

xmlNodePtr node(void* p) { return static_cast<xmlNodePtr>(p); }

// A null libxml2 string reads as empty.
std::string str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

std::string qualified(const xmlNs* ns, const xmlChar* name) {
    std::string n = str(name);
    // A prefix is shown only when the node's namespace is bound to one, so elements in a default
    // namespace keep a bare name.
    if (ns != nullptr && ns->prefix != nullptr) return str(ns->prefix) + ":" + n;
    return n;
}

// libxml2 keeps a name with an undeclared prefix whole ("x:href"); its local part is what
// follows the colon.
std::string localPart(const xmlChar* name) {
    std::string n = str(name);
    // Uses the last colon, so "x:href" gives "href" and a name without a colon is returned whole.
    auto colon = n.rfind(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

}  // namespace

std::string Element::qualifiedName() const { return qualified(node(node_)->ns, node(node_)->name); }

std::string Element::localName() const { return localPart(node(node_)->name); }

std::optional<std::string> Element::namespaceURI() const {
    const xmlNs* ns = node(node_)->ns;
    if (ns == nullptr || ns->href == nullptr) return std::nullopt;
    return str(ns->href);
}

// Only direct children count: the text inside nested elements is not included.
std::string Element::text() const {
    std::string out;
    for (xmlNodePtr c = node(node_)->children; c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) out += str(c->content);
    }
    return out;
}

std::vector<Element> Element::children() const {
    std::vector<Element> out;
    // The element-only walkers skip text, comment and other nodes.
    for (xmlNodePtr c = xmlFirstElementChild(node(node_)); c; c = xmlNextElementSibling(c)) out.push_back(Element(c));
    return out;
}

std::vector<ChildNode> Element::childNodes() const {
    std::vector<ChildNode> out;
    for (xmlNodePtr c = node(node_)->children; c; c = c->next) {
        // An element entry carries empty text, and a text entry carries no element.
        if (c->type == XML_ELEMENT_NODE) out.push_back(ChildNode{Element(c), {}});
        else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
            out.push_back(ChildNode{std::nullopt, str(c->content)});
        }
    }
    return out;
}

std::vector<Element> Element::descendants() const {
    std::vector<Element> out;
    // An explicit stack: nesting depth comes from the file.
    std::vector<xmlNodePtr> stack;
    // Children are pushed last to first so the first child pops first. For a root with children A
    // (holding A1) and B, the order is A, A1, B.
    for (xmlNodePtr c = xmlLastElementChild(node(node_)); c; c = xmlPreviousElementSibling(c)) stack.push_back(c);
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        out.push_back(Element(n));
        for (xmlNodePtr c = xmlLastElementChild(n); c; c = xmlPreviousElementSibling(c)) stack.push_back(c);
    }
    return out;
}

// Any other handle to this node or its descendants dangles afterwards.
void Element::detach() {
    xmlUnlinkNode(node(node_));
    xmlFreeNode(node(node_));
    node_ = nullptr;
}

std::vector<Element::Attribute> Element::attributes() const {
    std::vector<Attribute> out;
    for (xmlAttrPtr a = node(node_)->properties; a; a = a->next) {
        // The value is a fresh copy that must be released with xmlFree, done after copying below.
        // The attribute node goes into the handle for removeAttribute.
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        std::optional<std::string> uri;
        if (a->ns != nullptr && a->ns->href != nullptr) uri = str(a->ns->href);
        out.push_back(Attribute{qualified(a->ns, a->name), localPart(a->name), str(v), a, std::move(uri)});
        xmlFree(v);
    }
    return out;
}

// Frees the attribute node, so this Attribute's handle, and every copy of it, must not be used
// again.
void Element::removeAttribute(const Attribute& attribute) { xmlRemoveProp(static_cast<xmlAttrPtr>(attribute.handle)); }

std::optional<std::string> Element::attribute(const std::string& name) const {
    for (xmlAttrPtr a = node(node_)->properties; a; a = a->next) {
        // Compares with the qualified name as built above, so "xlink:href" matches only a prefixed
        // attribute; the first match wins.
        if (qualified(a->ns, a->name) == name) {
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            std::string s = str(v);
            xmlFree(v);
            return s;
        }
    }
    return std::nullopt;
}

// The name is passed without any namespace: an attribute of that name is replaced, otherwise one
// is added.
void Element::setAttribute(const std::string& name, const std::string& value) {
    // The value is taken as text (escaped when written out), never as markup.
    xmlSetProp(node(node_), reinterpret_cast<const xmlChar*>(name.c_str()), reinterpret_cast<const xmlChar*>(value.c_str()));
}

bool Element::declaresDefaultNamespace() const {
    // Looks only at declarations on this element, not at ones inherited from ancestors.
    for (xmlNsPtr ns = node(node_)->nsDef; ns; ns = ns->next) {
        if (ns->prefix == nullptr) return true;
    }
    return false;
}

void Element::declareDefaultNamespace(const std::string& uri) {
    // Adds the declaration only; the element's own namespace pointer is left unchanged.
    xmlNewNs(node(node_), reinterpret_cast<const xmlChar*>(uri.c_str()), nullptr);
}

// Frees the whole tree, which invalidates every Element handle taken from it.
void Document::Free::operator()(void* doc) const noexcept { xmlFreeDoc(static_cast<xmlDocPtr>(doc)); }

std::optional<Document> Document::parse(std::string_view text) {
    // xmlReadMemory takes an int length, so larger texts are refused.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    setUpOnce();
    // NOENT expands internal entities (exported drawings declare their namespace that way);
    // external ones go to the refusing loader. Never DTDLOAD, HUGE or XInclude.
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    if (doc == nullptr) return std::nullopt;
    // Wrapped before the root check so that the document is freed on that early return.
    Document d(doc);
    if (xmlDocGetRootElement(doc) == nullptr) return std::nullopt;
    return d;
}

Element Document::root() const { return Element(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_.get()))); }

std::string Document::xmlString(const Element& element) const {
    xmlBufferPtr buf = xmlBufferCreate();
    if (buf == nullptr) return {};
    std::string out;
    // Level 0 and format 0 add no indentation. A negative result, or a failed buffer above, yields
    // an empty string.
    if (xmlNodeDump(buf, static_cast<xmlDocPtr>(doc_.get()), node(element.node_), 0, 0) >= 0) {
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    }
    xmlBufferFree(buf);
    return out;
}

// Counts loads from every document and every other libxml2 user in the process, not only this one.
std::size_t Document::refusedLoadCount() { return refusedLoads.load(std::memory_order_relaxed); }

}  // namespace dv::xml
