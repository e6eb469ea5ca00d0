#pragma once
// Boards of ordinary text: texts (or labels of boxes) of words of two to seven letters drawn
// from one alphabet a text, the alphabets taken in turn, at fixed seeds. Scripts written without
// spaces get none.

#include "DVModel/Element.hpp"
#include "DVModel/UTF8.hpp"

#include <random>
#include <string>
#include <vector>

namespace dv::test {

struct Alphabet {
    char32_t first;
    unsigned letters;
    bool spaces = true;
};

inline const Alphabet LATIN{'a', 26};
inline const Alphabet KHMER{0x1780, 0x33};  // a script no font of a plain installation covers

/// Latin, Cyrillic, Greek, Arabic, Hebrew, Devanagari, Thai, Han, Hangul, kana and emoji.
inline const std::vector<Alphabet>& severalScripts() {
    static const std::vector<Alphabet> scripts = {
        LATIN,          {0x430, 32},          {0x3B1, 25},          {0x627, 36},
        {0x5D0, 27},    {0x915, 36},          {0xE01, 46, false},   {0x4E00, 20000, false},
        {0xAC00, 11172}, {0x3042, 82, false}, {0x1F600, 80}};
    return scripts;
}

inline std::string words(std::mt19937& random, const Alphabet& alphabet, int count) {
    std::string out;
    for (int w = 0; w < count; ++w) {
        if (w && alphabet.spaces) out += ' ';
        const int length = 2 + static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k) appendUTF8(out, alphabet.first + static_cast<char32_t>(random() % alphabet.letters));
    }
    return out;
}

/// `count` texts of `wordsEach` words on a grid, 240 x 120 each, in 16-pixel sans-serif; or,
/// with `asLabels`, boxes of that size labelled so.
inline std::vector<Element> textBoard(const std::vector<Alphabet>& alphabets, int count, int wordsEach,
                                      bool asLabels = false) {
    std::mt19937 random(47);
    std::vector<Element> elements;
    elements.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string content = words(random, alphabets[static_cast<std::size_t>(i) % alphabets.size()], wordsEach);
        Element e;
        e.id = "t";
        e.id += std::to_string(i);
        e.x = (i % 70) * 260.0;
        e.y = (i / 70) * 140.0;
        e.strokeColor = CSSColor("#1e1e1e");
        e.fillColor = CSSColor("transparent");
        if (asLabels) {
            Element::Box box;
            box.width = 240;
            box.height = 120;
            box.label = std::move(content);
            e.payload = Element::Payload::rectangle(std::move(box));
        } else {
            Element::Text text;
            text.content = std::move(content);
            text.fontSize = 16;
            text.fontFamily = "sans-serif";
            text.width = 240;
            text.height = 120;
            e.payload = Element::Payload(std::move(text));
        }
        elements.push_back(std::move(e));
    }
    return elements;
}

}  // namespace dv::test
