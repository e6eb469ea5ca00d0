#include "DVPreview/TextWork.hpp"

#include "DVModel/StencilRegistry.hpp"
#include "DVModel/UTF8.hpp"
#include "DVText/TextMetrics.hpp"
#include "Platform/Text/FontCoverage.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>
#include <vector>

namespace dv {

namespace {

// The scripts measured as a full em (ideographs, Hangul, kana, full-width forms) and emoji: their
// glyphs come from fallback fonts and are many, so that most are rasterised afresh.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Scripts written without spaces whose lines break where a dictionary says words end.
bool breaksByDictionary(char32_t c) { return c >= 0x0E00 && c <= 0x0EFF; }

bool isRightToLeft(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

enum class Direction { neutral, left, right, number };

Direction directionOf(char32_t c) {
    if (c >= '0' && c <= '9') return Direction::number;
    if (isRightToLeft(c)) return Direction::right;
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? Direction::left : Direction::neutral;
    if (c >= 0x2000 && c <= 0x206F) return Direction::neutral;  // general punctuation and controls
    return Direction::left;
}

// Whether no installed font has `c`, asked of the font layer once for each block of code points
// the board reaches (a text may switch blocks at every character); Latin-1 is taken as shown, as
// every font has it.
class MissingGlyphs {
public:
    bool missing(char32_t c) {
        if (c < 0x100) return false;
        const char32_t block = c / gfx::FontCoverage::BLOCK;
        if (block >= BLOCKS) return !gfx::FontCoverage::showsNothing(c);
        if (known_.empty()) {
            known_.resize(BLOCKS);
            covered_.resize(BLOCKS);
        }
        if (!known_[block]) {
            covered_[block] = gfx::FontCoverage::blockCoverage(block);
            known_[block] = true;
        }
        return !covered_[block][c % gfx::FontCoverage::BLOCK] && !gfx::FontCoverage::showsNothing(c);
    }

private:
    static constexpr char32_t BLOCKS = (0x10FFFF + 1) / gfx::FontCoverage::BLOCK;
    std::vector<bool> known_;
    std::vector<std::bitset<gfx::FontCoverage::BLOCK>> covered_;
};

void countText(std::string_view text, MissingGlyphs& glyphs, TextWork::Counts& counts) {
    bool inWord = false;
    int marks = 0;
    Direction last = Direction::neutral;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = decodeUTF8(text, i);
        ++counts.characters;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            inWord = false;
            marks = 0;
            continue;
        }
        if (!inWord) ++counts.words;
        inWord = true;
        const bool mark = c >= 0x0300 && gfx::FontCoverage::isMark(c);
        if (!mark) marks = 0;
        else if (++marks > TextWork::ORDINARY_MARKS) ++counts.stackedMarks;
        if (isWide(c)) ++counts.wide;
        else if (glyphs.missing(c)) ++counts.missing;
        if (breaksByDictionary(c)) ++counts.brokenByDictionary;
        if (isDirectionControl(c)) ++counts.directions;
        const Direction d = mark ? Direction::neutral : directionOf(c);
        if (d == Direction::neutral) continue;
        if (last != Direction::neutral && d != last) ++counts.directions;
        last = d;
    }
}

double finiteOr(std::optional<double> value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

// The lines a text `wide` units wide on one line wraps to in `width`, at least one a paragraph,
// as many as its width asks for within the box: a shadow is cast by each.
double lineCount(std::string_view text, double wide, double width) {
    const double paragraphs = 1 + static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    const double wrapped = width > 0 && std::isfinite(wide) ? std::ceil(wide / width) : 1;
    return std::max(paragraphs, std::isfinite(wrapped) ? wrapped : 1);
}

struct Shadow {
    double blur, offsetX, offsetY;
};

std::optional<Shadow> shadowOf(const Element& element) {
    const double blur = finiteOr(element.shadowBlur, 0);
    if (!(blur > 0)) return std::nullopt;
    return Shadow{blur, finiteOr(element.shadowOffsetX, 4), finiteOr(element.shadowOffsetY, 4)};
}

TextWork::Counts shadowCounts(double width, double height, double blur, double offsetX, double offsetY,
                              double maxPixelSide) {
    if (!(blur > 0) || !std::isfinite(blur)) return {};
    constexpr double MOST_PIXELS_PER_UNIT = 2;
    const double side = std::isfinite(maxPixelSide) && maxPixelSide > 0 ? maxPixelSide : 0;
    const double w = std::min(side, std::max(0.0, width) * MOST_PIXELS_PER_UNIT);
    const double h = std::min(side, std::max(0.0, height) * MOST_PIXELS_PER_UNIT);
    // A blur of `blur` spreads three of its deviations (half the blur each) beyond the ink.
    const double sigma = blur / 2;
    const double reach = 3 * sigma + std::max(std::fabs(offsetX), std::fabs(offsetY));
    const double area = std::min(side * side, (w + 2 * reach) * (h + 2 * reach));
    // A quarter of the line's box is ink at most; blurred by a wide blur, it peaks at the ink
    // over the blur's area, and a mask that stays under a level of 255 everywhere is not blurred.
    const double peak = w * h * 0.25 / (2 * std::numbers::pi * sigma * sigma);
    TextWork::Counts counts;
    counts.shadows = 1;
    if (peak * 255 >= 1) counts.shadowPixels = std::isfinite(area) ? area : side * side;
    return counts;
}

// The shadows of a text's lines: each as wide as the text or the box, whichever is narrower.
void countShadowsOfLines(const Shadow& shadow, std::string_view text, double fontSize, std::string_view family,
                         double boxWidth, double maxPixelSide, TextWork::Counts& counts) {
    if (!(fontSize > 0) || !std::isfinite(fontSize)) fontSize = 16;
    const double wide = measureTextWidth(text, fontSize, family, false);
    const double lines = lineCount(text, wide, boxWidth);
    const double lineWidth = boxWidth > 0 ? std::min(wide, boxWidth) : wide;
    const TextWork::Counts line = shadowCounts(std::isfinite(lineWidth) ? lineWidth : 0, 2 * fontSize, shadow.blur,
                                               shadow.offsetX, shadow.offsetY, maxPixelSide);
    counts.shadows += lines * line.shadows;
    counts.shadowPixels += lines * line.shadowPixels;
}

double labelBoxWidth(const Element::Payload& payload) {
    if (const auto* box = payload.box()) return box->width;
    if (const auto* shape = payload.shape()) return shape->width;
    if (const auto* stencil = payload.stencil()) return stencil->width;
    return 0;
}

// Counts the elements in turn until their work passes `stopAbove`.
TextWork::Counts countBoard(const std::vector<Element>& elements, double maxPixelSide, double stopAbove) {
    MissingGlyphs glyphs;
    TextWork::Counts counts;
    for (const Element& element : elements) {
        if (counts.work() > stopAbove) break;
        const std::optional<Shadow> shadow = shadowOf(element);
        if (const Element::Text* text = element.payload.text()) {
            countText(text->content, glyphs, counts);
            if (shadow)
                countShadowsOfLines(*shadow, text->content, text->fontSize, text->fontFamily, text->width,
                                    maxPixelSide, counts);
        } else if (const LabelFields* labels = element.payload.labels(); labels && labels->label) {
            const double words = counts.words;
            countText(*labels->label, glyphs, counts);
            counts.labelWords += counts.words - words;
            // Connector labels are drawn apart from their connectors, without a shadow.
            if (shadow && !element.payload.connector()) {
                const double fontSize = finiteOr(labels->labelFontSize, LabelDefaults::defaultShapeLabelFontSize);
                const std::string_view family = labels->labelFontFamily ? std::string_view(*labels->labelFontFamily)
                                                                        : LabelDefaults::defaultLabelFontFamily;
                countShadowsOfLines(*shadow, *labels->label, fontSize, family, labelBoxWidth(element.payload),
                                    maxPixelSide, counts);
            }
        }
    }
    return counts;
}

}  // namespace

double TextWork::Counts::work() const {
    return characters * CHARACTER + words * WORD + labelWords * LABEL_WORD + wide * WIDE + missing * MISSING +
           brokenByDictionary * DICTIONARY + stackedMarks * STACKED_MARK +
           directions * DIRECTION + shadows * SHADOW + shadowPixels * SHADOW_PIXEL;
}

double TextWork::ofText(std::string_view text) {
    MissingGlyphs glyphs;
    Counts counts;
    countText(text, glyphs, counts);
    return counts.work();
}

double TextWork::ofShadow(double width, double height, double blur, double offsetX, double offsetY,
                          double maxPixelSide) {
    return shadowCounts(width, height, blur, offsetX, offsetY, maxPixelSide).work();
}

double TextWork::ofBoard(const std::vector<Element>& elements, double maxPixelSide, double stopAbove) {
    return countBoard(elements, maxPixelSide, stopAbove).work();
}

TextWork::Counts TextWork::countsOfBoard(const std::vector<Element>& elements, double maxPixelSide) {
    return countBoard(elements, maxPixelSide, HUGE_VAL);
}

}  // namespace dv
