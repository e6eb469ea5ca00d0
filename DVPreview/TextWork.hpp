#pragma once
// What drawing a board's text costs, reckoned from what the text holds before any of it is laid
// out, so that a thumbnail of text no file browser could wait for is refused at once.
//
// Work is counted in microseconds of laying out and drawing on the machine the weights were
// measured on: a character costs little, a word a layout of its own (a word of a label more, as
// it is laid out in its box), and some characters far more: those of the wide scripts and emoji
// (drawn from fallback fonts, every glyph a new one), those of scripts whose lines break by a
// dictionary, those no installed font has (each a box of its code point, drawn by hand),
// combining marks stacked past what writing uses, and every change of direction or
// bidirectional control (each a run of its own). A shadow a line of text casts costs its blurred
// mask's pixels.

#include "DVModel/Element.hpp"

#include <string_view>
#include <vector>

namespace dv {

struct TextWork {
    /// Past this much work in all, a board's thumbnail is refused: "The board is too complex to
    /// draw." Boards of thousands of texts in every script, with long labels, stay well within it.
    static constexpr double BUDGET = 1'800'000;

    // The weights, in microseconds.
    static constexpr double CHARACTER = 0.375;  // every code point
    static constexpr double WORD = 12;          // every run of characters between spaces
    static constexpr double LABEL_WORD = 8;     // and a word of a label besides, laid out in its box
    static constexpr double WIDE = 10;          // ideographs, syllables, full-width forms, emoji
    static constexpr double MISSING = 7;        // no installed font has it: a box of its code point
    static constexpr double DICTIONARY = 1.5;   // a script whose lines break where a dictionary says
    static constexpr double STACKED_MARK = 2;   // a mark past the first ORDINARY_MARKS of a cluster
    static constexpr int ORDINARY_MARKS = 3;
    static constexpr double DIRECTION = 8;      // a change of direction, or a bidirectional control
    static constexpr double SHADOW = 150;       // a line's shadow: the mask's planes and passes
    static constexpr double SHADOW_PIXEL = 0.002;  // and each pixel it blurs

    /// What the work of a board is weighed from: its characters and the costly ones among them,
    /// and its shadows with the pixels they blur.
    struct Counts {
        double characters = 0, words = 0, labelWords = 0, wide = 0, missing = 0, brokenByDictionary = 0;
        double stackedMarks = 0, directions = 0;
        double shadows = 0, shadowPixels = 0;

        double work() const;
    };

    /// The work of laying out and drawing `text` (UTF-8; ill-formed bytes count as characters).
    static double ofText(std::string_view text);

    /// The work of a shadow of `blur` moved by (offsetX, offsetY) that a line of text `width` by
    /// `height` board units casts in a picture of at most `maxPixelSide` pixels a side, drawn at
    /// no more than 2 pixels a board unit. A shadow too faint to change a pixel is not blurred.
    static double ofShadow(double width, double height, double blur, double offsetX, double offsetY,
                           double maxPixelSide);

    /// The work of all the text of the elements (contents and labels) and of the shadows their
    /// lines cast in a picture of at most `maxPixelSide` pixels a side. Counting stops once it
    /// passes `stopAbove`, so that a board far past the budget costs little to refuse.
    static double ofBoard(const std::vector<Element>& elements, double maxPixelSide, double stopAbove = BUDGET);

    /// What the work of ofBoard is weighed from, counted over the whole board.
    static Counts countsOfBoard(const std::vector<Element>& elements, double maxPixelSide);
};

}  // namespace dv
