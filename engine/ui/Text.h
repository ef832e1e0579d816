#pragma once
// A text drawn with Noto Sans in the element's rectangle: size in canvas units, regular or bold,
// `<b>` runs when rich text is on, wrapping at the rectangle's width (and, with Ellipsis, an
// ellipsis where the rectangle's height ends), an alignment. The renderer
// caches the rasterised text, so an unchanged text costs one textured quad per frame.
//
//   auto& title = rt.gameObject().AddComponent<eng::Text>();
//   title.SetText("Free <b>Draw</b>");
//   title.SetFontSize(64);
//   title.SetAlignment(eng::TextAlignment::MiddleCenter);
#include <string>

#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace eng {

enum class TextAlignment {
    TopLeft,
    TopCenter,
    TopRight,
    TopJustified,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};
// Wrap: lines break at the rectangle's width and may run below it. Overflow: one line per
// paragraph, as wide as it needs. Ellipsis: wraps, and keeps to the rectangle's height: the
// last line that fits ends in "…" (for texts from users and the backend).
enum class TextOverflow { Wrap, Overflow, Ellipsis };

HorizontalAlign HorizontalOf(TextAlignment a);
// 0 top, 0.5 middle, 1 bottom.
float VerticalOf(TextAlignment a);

class Text : public Graphic {
public:
    Text() { SetRaycastTarget(false); }

    const std::string& text() const { return text_; }
    void SetText(std::string text) {
        if (text == text_) return;
        text_ = std::move(text);
        MarkDirty();
    }
    float fontSize() const { return fontSize_; }
    void SetFontSize(float size) { Assign(fontSize_, size); }
    FontStyle fontStyle() const { return style_; }
    void SetFontStyle(FontStyle style) { Assign(style_, style); }
    TextAlignment alignment() const { return alignment_; }
    void SetAlignment(TextAlignment a) { Assign(alignment_, a); }
    TextOverflow overflow() const { return overflow_; }
    void SetOverflow(TextOverflow o) { Assign(overflow_, o); }
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float s) { Assign(lineSpacing_, s); }
    bool richText() const { return richText_; }
    void SetRichText(bool on) { Assign(richText_, on); }

    // The lines the rectangle holds with Ellipsis (at least 1); 0, no limit, otherwise.
    int MaxLines() const;
    TextLayoutParams LayoutParams(float maxWidth) const;
    // Size the text needs: unwrapped width, or the height when wrapped at `width`.
    Vector2 PreferredSize(float width = 0) const;

    void Draw(DrawContext& ctx) const override;

private:
    std::string text_;
    float fontSize_ = 40;
    FontStyle style_ = FontStyle::Regular;
    TextAlignment alignment_ = TextAlignment::TopLeft;
    TextOverflow overflow_ = TextOverflow::Wrap;
    float lineSpacing_ = 1;
    bool richText_ = true;
};

}  // namespace eng
