#pragma once
// A text drawn with Noto Sans in the element's rectangle: size in canvas units, regular or bold,
// `<b>` runs when rich text is on, wrapping at the rectangle's width, an alignment. The renderer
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
enum class TextOverflow { Wrap, Overflow };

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
