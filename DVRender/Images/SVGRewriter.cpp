/*
 * Parses SVG text and writes it out again, keeping only what fixed lists allow. Known SVG elements
 * are kept, attributes appear on the lists below, CSS values are re-serialised and links go
 * through the caller's SVGLinkCheck. Rewriter first collects every id so that an unresolvable
 * reference can point at an id no element has. It then walks the tree once, from element through
 * attributes to href, reference and the CSS helpers. Any helper may set refused_, and rewriteSvg
 * then discards the whole text. Lowering of filter parameters is left to loweredSvgAttribute,
 * applied only to attributes kept as written.
 */
#include "DVRender/Images/SVGRewriter.hpp"

#include "DVModel/JSString.hpp"
#include "DVRender/Images/CSSSyntax.hpp"
#include "DVRender/Images/SVGBounds.hpp"
#include "DVRender/Images/SVGSanitizer.hpp"
#include "Platform/XML/XMLDocument.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace dv {

namespace {

// Attributes in this namespace survive only as href; attributes in the XML namespace survive only
// as xml:space and xml:lang.
constexpr std::string_view XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";
constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";

// A linear search of a fixed array; the lists are short enough that no set is built.
template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The elements the renderer draws or uses. Any other element it keeps as one that draws
// nothing, whose children are still there to be referred to: such an element is written as an
// empty <defs> (which the renderer treats the same), keeping its element children.
bool isKnownElement(std::string_view name) {
    static constexpr std::string_view names[] = {
        "a", "circle", "clipPath", "defs", "ellipse", "feBlend", "feColorMatrix", "feComponentTransfer",
        "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap", "feDistantLight",
        "feDropShadow", "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feFlood", "feGaussianBlur", "feImage",
        "feMerge", "feMergeNode", "feMorphology", "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight",
        "feTile", "feTurbulence", "filter", "g", "image", "line", "linearGradient", "marker", "mask", "path",
        "pattern", "polygon", "polyline", "radialGradient", "rect", "stop", "style", "svg", "switch", "symbol",
        "text", "tref", "tspan", "use",
    };
    return among(names, name);
}

// Attributes read as CSS values (presentation attributes and the geometry properties).
bool isPresentationAttribute(std::string_view name) {
    static constexpr std::string_view names[] = {
        "baseline-shift", "clip-path", "clip-rule", "color", "color-interpolation-filters", "cx", "cy",
        "direction", "display", "enable-background", "fill", "fill-opacity", "fill-rule", "filter", "flood-color",
        "flood-opacity", "font-family", "font-size", "font-stretch", "font-style", "font-variant", "font-weight",
        "glyph-orientation-vertical", "height", "isolation", "letter-spacing", "lighting-color", "marker-end",
        "marker-mid", "marker-start", "mask", "mask-type", "mix-blend-mode", "opacity", "overflow", "paint-order",
        "r", "rx", "ry", "shape-rendering", "stop-color", "stop-opacity", "stroke", "stroke-dasharray",
        "stroke-dashoffset", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-opacity",
        "stroke-width", "text-anchor", "text-decoration", "text-rendering", "unicode-bidi", "visibility", "width",
        "writing-mode", "x", "y",
    };
    return among(names, name);
}

// Properties only style text may set.
bool isStyleOnlyProperty(std::string_view name) {
    static constexpr std::string_view names[] = {"font", "line-height", "marker", "text-orientation", "transform"};
    return among(names, name);
}

// Attributes kept as written: numbers, lists, names and keywords that refer to nothing outside
// the document.
bool isPlainAttribute(std::string_view name) {
    static constexpr std::string_view names[] = {
        "amplitude", "azimuth", "baseFrequency", "baseProfile", "bias", "clipPathUnits", "diffuseConstant",
        "divisor", "dx", "dy", "edgeMode", "elevation", "exponent", "filterUnits", "fr", "fx", "fy",
        "gradientTransform", "gradientUnits", "id", "class", "in", "in2", "intercept", "k1", "k2", "k3", "k4",
        "kernelMatrix", "kernelUnitLength", "lengthAdjust", "limitingConeAngle", "markerHeight", "markerUnits",
        "markerWidth", "maskContentUnits", "maskUnits", "method", "mode", "numOctaves", "offset", "operator",
        "order", "orient", "path", "pathLength", "patternContentUnits", "patternTransform", "patternUnits",
        "points", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha", "preserveAspectRatio", "primitiveUnits",
        "radius", "refX", "refY", "requiredExtensions", "requiredFeatures", "result", "rotate", "scale", "seed",
        "slope", "spacing", "specularConstant", "specularExponent", "spreadMethod", "startOffset", "stdDeviation",
        "stitchTiles", "surfaceScale", "systemLanguage", "tableValues", "targetX", "targetY", "textLength",
        "transform", "type", "values", "version", "viewBox", "x1", "x2", "xChannelSelector", "y1", "y2",
        "yChannelSelector", "z", "d",
    };
    return among(names, name);
}

// Text is escaped for output; in attributes, quotes, newlines and tabs become character
// references, because an XML parser turns literal whitespace in an attribute value into spaces.
// For example, "a\nb" is written as "a&#10;b". A carriage return is escaped everywhere, since
// parsers rewrite it to a line feed in text as well.
std::string escaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\r': out += "&#13;"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default: out += c;
        }
    }
    return out;
}

class Rewriter {
public:
    // Ids are collected from the root and all its descendants, but only from un-namespaced id
    // attributes, the same ones the output keeps.
    Rewriter(const xml::Element& root, const SVGLinkCheck& links) : links_(links) {
        std::vector<xml::Element> all{root};
        for (const auto& e : root.descendants()) all.push_back(e);
        for (const auto& e : all)
            for (const auto& a : e.attributes())
                if (a.localName == "id" && !a.namespaceURI) ids_.insert(a.value);
        // A reference that could never resolve is written as one to an id that no element has.
        missing_ = "none";
        // Tries "none", then "none1", "none2" and so on until no element has the id; with ids
        // "none" and "none1" in the document, missing_ becomes "none2".
        for (int n = 1; ids_.count(missing_); ++n) missing_ = "none" + std::to_string(n);
    }

    bool refused() const { return refused_; }

    // Names are written by local name without a prefix, so the output depends on the root
    // declaring the default SVG namespace and the xlink prefix.
    void element(const xml::Element& e, std::string& out, bool root = false) {
        const auto ns = e.namespaceURI();
        const std::string name = e.localName();
        // Text children of an unknown element are dropped; only its element children are walked.
        if (!ns || *ns != SVG_NAMESPACE || !isKnownElement(name)) {
            out += "<defs>";
            for (const auto& child : e.children()) element(child, out);
            out += "</defs>";
            return;
        }
        out += '<';
        out += name;
        // These are the only namespace declarations the output carries, which is why every other
        // namespaced or prefixed attribute is dropped below.
        if (root) out += " xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
        attributes(e, name, out);
        out += '>';
        // The text of a <style> element is replaced by the re-serialised sheet; any elements
        // inside it are not written.
        if (name == "style") {
            out += escaped(styleSheet(e.text()), false);
        } else {
            for (const auto& child : e.childNodes()) {
                if (child.element) element(*child.element, out);
                else out += escaped(child.text, false);
            }
        }
        out += "</";
        out += name;
        out += '>';
    }

private:
    // An attribute is written only when one branch sets value; any attribute on no list keeps
    // value empty and is left out.
    void attributes(const xml::Element& e, const std::string& element, std::string& out) {
        const auto all = e.attributes();
        // Looks for an un-prefixed href so that an xlink:href on the same element can be skipped.
        const bool plainHref = std::any_of(all.begin(), all.end(), [](const auto& a) {
            return !a.namespaceURI && a.localName == "href" && a.qualifiedName == "href";
        });
        for (const auto& a : all) {
            std::string name;
            std::optional<std::string> value;
            if (a.namespaceURI && *a.namespaceURI == XLINK_NAMESPACE && a.localName == "href") {
                // A plain href wins over the XLink one.
                if (plainHref) continue;
                name = "xlink:href";
                value = href(a.value, element);
            } else if (a.namespaceURI && *a.namespaceURI == XML_NAMESPACE) {
                if (a.localName != "space" && a.localName != "lang") continue;
                name = "xml:" + a.localName;
                value = a.value;
            } else if (a.namespaceURI || a.qualifiedName != a.localName) {
                continue;
            } else if (a.localName == "href") {
                name = "href";
                value = href(a.value, element);
            } else if (a.localName == "style") {
                name = "style";
                value = declarations(css::parseDeclarations(a.value));
                // A style whose declarations were all dropped is not written as an empty
                // attribute.
                if (value->empty()) continue;
            } else if (isPresentationAttribute(a.localName)) {
                name = a.localName;
                // When cssValue cannot serialise the tokens, the attribute is left out.
                value = cssValue(css::tokenize(a.value));
            } else if (isPlainAttribute(a.localName)) {
                name = a.localName;
                value = a.value;
                // An empty lowered value means the attribute is left out; another value replaces
                // the one written; no value keeps it as written.
                if (auto lowered = loweredSvgAttribute(element, name, a.value)) value = lowered->empty() ? std::nullopt : lowered;
            }
            // Once any link has been refused, nothing more is written, since the text will be
            // discarded anyway.
            if (!value || refused_) continue;
            out += ' ';
            out += name;
            out += "=\"";
            out += escaped(*value, true);
            out += '"';
        }
    }

    // A reference inside the document stays as written; a data: link of an <image> or
    // <feImage> becomes the text the caller checked; anything else is left out.
    std::optional<std::string> href(const std::string& value, const std::string& element) {
        const std::string trimmed = jsTrim(value);
        // A fragment reference is returned untrimmed, exactly as written.
        if (!trimmed.empty() && trimmed.front() == '#') return value;
        // Only <image> and <feImage> may carry a data: link, matched ignoring case; every other
        // address is left out.
        if ((element != "image" && element != "feImage") || !hasPrefixIgnoringASCIICase(trimmed, "data:")) return std::nullopt;
        const SVGLinkVerdict verdict = links_(trimmed, SVGLinkUse::picture);
        // A refusal fails the whole document; a verdict without a url only drops this attribute.
        if (verdict.refuse) refused_ = true;
        return verdict.url;
    }

    // A url() value re-written: "#id" as it is, a data: link as the caller re-wrote it (its
    // fragment kept), anything else as an id no element has.
    std::string reference(const std::string& value) {
        const std::string trimmed = jsTrim(value);
        // A local reference is returned trimmed, as the caller expects inside url().
        if (!trimmed.empty() && trimmed.front() == '#') return trimmed;
        if (hasPrefixIgnoringASCIICase(trimmed, "data:")) {
            const auto hash = trimmed.find('#');
            // The check sees the address without its fragment, and the fragment is appended to the
            // URL that comes back: for "data:...#grad" the result is the new URL followed by
            // "#grad".
            const SVGLinkVerdict verdict = links_(std::string_view(trimmed).substr(0, hash), SVGLinkUse::element);
            if (verdict.refuse) refused_ = true;
            if (verdict.url) return *verdict.url + (hash == std::string::npos ? "" : trimmed.substr(hash));
        }
        // Unusable addresses, and data: links the check answered with no URL, point at the id no
        // element has.
        return "#" + missing_;
    }

    // A CSS value in plain spelling, or nothing when it cannot be written so.
    std::optional<std::string> cssValue(const std::vector<css::Token>& tokens) {
        std::vector<css::Token> out;
        for (std::size_t i = 0; i < tokens.size();) {
            // The loop relies on css::urlAt to move i past a url it finds; any other token is
            // copied as it is.
            if (auto url = css::urlAt(tokens, i)) {
                out.push_back({css::TokenType::url, reference(*url), {}, false});
                continue;
            }
            out.push_back(tokens[i++]);
        }
        while (!out.empty() && out.front().type == css::TokenType::whitespace) out.erase(out.begin());
        while (!out.empty() && out.back().type == css::TokenType::whitespace) out.pop_back();
        return css::serialize(out);
    }

    std::string declarations(const std::vector<css::Declaration>& list) {
        std::string out;
        for (const auto& d : list) {
            // Declarations are filtered by name, so "fill:red;behavior:x" becomes "fill:red".
            if (!isPresentationAttribute(d.name) && !isStyleOnlyProperty(d.name)) continue;
            auto value = cssValue(d.value);
            if (!value) continue;
            if (!out.empty()) out += ';';
            // Declarations are joined with ';', and !important is kept.
            out += d.name + ":" + *value + (d.important ? "!important" : "");
        }
        return out;
    }

    std::string styleSheet(const std::string& text) {
        std::string out;
        for (const auto& rule : css::parseStyleSheet(text)) {
            // At-rules are left out: the renderer honours only @import, which would read a sheet
            // nobody checked. An imported data: sheet, which the renderer would read, fails the
            // document as any link beyond what can be checked.
            if (rule.atRule && css::equalsIgnoringASCIICase(*rule.atRule, "import")) {
                std::size_t at = 0;
                while (at < rule.prelude.size() && rule.prelude[at].type == css::TokenType::whitespace) ++at;
                std::optional<std::string> address;
                // An @import address may be a string token or a url(); leading whitespace in the
                // prelude is skipped first.
                if (at < rule.prelude.size() && rule.prelude[at].type == css::TokenType::string) address = rule.prelude[at].value;
                else address = css::urlAt(rule.prelude, at);
                // An import of any other address is only left out, like every other at-rule.
                if (address && hasPrefixIgnoringASCIICase(jsTrim(*address), "data:")) refused_ = true;
            }
            if (rule.atRule || !rule.hasBlock) continue;
            // Selectors are serialised from the prelude; a rule whose selectors cannot be written,
            // or are empty, is dropped.
            auto selectors = css::serialize(rule.prelude, true);
            if (!selectors || selectors->empty()) continue;
            const std::string body = declarations(rule.declarations);
            if (body.empty()) continue;
            out += *selectors + "{" + body + "}";
        }
        return out;
    }

    // Held by reference: the check passed to rewriteSvg must outlive the Rewriter, which it does
    // there.
    const SVGLinkCheck& links_;
    std::set<std::string> ids_;
    std::string missing_;
    // Set by href, reference and styleSheet; read by attributes and by rewriteSvg after the walk.
    bool refused_ = false;
};

}  // namespace

// True for the attributes whose values are read as CSS: style and the presentation attributes.
bool isCSSAttribute(std::string_view name) { return name == "style" || isPresentationAttribute(name); }

std::optional<std::string> rewriteSvg(std::string_view svg, const SVGLinkCheck& links) {
    auto doc = xml::Document::parse(svg);
    if (!doc) return std::nullopt;
    const xml::Element root = doc->root();
    const auto ns = root.namespaceURI();
    // Only a document whose root is an <svg> in the SVG namespace is rewritten.
    if (!ns || *ns != SVG_NAMESPACE || root.localName() != "svg") return std::nullopt;
    Rewriter rewriter(root, links);
    std::string out;
    // The input size serves only as a first guess at the output size.
    out.reserve(svg.size());
    rewriter.element(root, out, true);
    // Text produced after a refusal is thrown away, so that no link that was refused, or left
    // unchecked, reaches the renderer.
    if (rewriter.refused()) return std::nullopt;
    return out;
}

}  // namespace dv
