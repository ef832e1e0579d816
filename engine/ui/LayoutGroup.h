#pragma once
// Lines up the active children of its object, top to bottom (vertical) or left to right
// (horizontal), with padding and spacing. Applied by the canvas's layout pass (before every
// drawn frame, and by LayoutRebuilder on demand); children with a LayoutElement that ignores
// layout are left alone. Arranged children get top-left anchors.
//
//   auto& row = rt.gameObject().AddComponent<eng::HorizontalLayoutGroup>();
//   row.SetSpacing(24); row.SetPadding({32, 32, 16, 16});
//   row.SetChildAlignment(eng::ChildAlignment::MiddleLeft);
#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class RectTransform;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

enum class ChildAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class LayoutGroup : public Component {
public:
    Padding padding() const { return padding_; }
    void SetPadding(Padding p) { padding_ = p; }
    float spacing() const { return spacing_; }
    void SetSpacing(float s) { spacing_ = s; }
    ChildAlignment childAlignment() const { return alignment_; }
    void SetChildAlignment(ChildAlignment a) { alignment_ = a; }
    // Controlled: the group sets the child's size on that axis to its preferred size, or to the
    // free room when force-expand is on too.
    bool controlChildWidth() const { return controlWidth_; }
    bool controlChildHeight() const { return controlHeight_; }
    void SetControlChildSize(bool width, bool height) {
        controlWidth_ = width, controlHeight_ = height;
    }
    bool childForceExpandWidth() const { return expandWidth_; }
    bool childForceExpandHeight() const { return expandHeight_; }
    void SetChildForceExpand(bool width, bool height) {
        expandWidth_ = width, expandHeight_ = height;
    }

    virtual Axis mainAxis() const = 0;

    // Padding plus children plus spacing on an axis.
    Vector2 PreferredSize() const;
    // Sizes that depend on this element's own size (cross axis), before children lay out.
    void SetChildCrossSizes();
    // Places the children (and sizes them on the main axis when controlled).
    void ArrangeChildren();

private:
    Padding padding_;
    float spacing_ = 0;
    ChildAlignment alignment_ = ChildAlignment::UpperLeft;
    bool controlWidth_ = false, controlHeight_ = false;
    bool expandWidth_ = false, expandHeight_ = false;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    Axis mainAxis() const override { return Axis::Horizontal; }
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    Axis mainAxis() const override { return Axis::Vertical; }
};

// Overrides what a layout group reads of a child: a fixed preferred size, or no part at all.
class LayoutElement : public Component {
public:
    float preferredWidth() const { return preferredWidth_; }  // < 0: not set
    float preferredHeight() const { return preferredHeight_; }
    void SetPreferredSize(float width, float height) {
        preferredWidth_ = width, preferredHeight_ = height;
    }
    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool on) { ignoreLayout_ = on; }

private:
    float preferredWidth_ = -1, preferredHeight_ = -1;
    bool ignoreLayout_ = false;
};

// The size an element asks for on an axis: a LayoutElement's, a layout group's, a text's, or
// else its current size.
float PreferredSize(const RectTransform& rt, Axis axis);
// Part of the layout: active, with a RectTransform, not ignoring layout.
bool TakesPartInLayout(const RectTransform& rt);

}  // namespace eng
