/*
 * Sizes and places rectangles in one recursive walk. On the way down a group sets its children's
 * cross size, so text in a vertical group has its width before its height is asked for. On the way
 * back up a content fitter resizes the object, and then the group places its children inside that
 * final size. PreferredSize serves both groups and fitters and recurses through nested groups.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Text.h"

namespace eng {

namespace {

float Of(Vector2 v, Axis a) {
    return a == Axis::Horizontal ? v.x : v.y;
}
Axis Other(Axis a) {
    return a == Axis::Horizontal ? Axis::Vertical : Axis::Horizontal;
}

std::vector<RectTransform*> Children(const GameObject& o) {
    std::vector<RectTransform*> out;
    for (auto& c : o.children())
        if (auto* rt = c->GetComponent<RectTransform>(); rt && TakesPartInLayout(*rt))
            out.push_back(rt);
    return out;
}

// 0 at the start (left or top), 0.5 centre, 1 end.
float AlignOn(ChildAlignment a, Axis axis) {
    // Reads the enum as rows of three: value 5 is column 2, row 1, so 1 horizontally and 0.5
    // vertically.
    int i = static_cast<int>(a);
    int col = i % 3, row = i / 3;
    return (axis == Axis::Horizontal ? col : row) * 0.5f;
}

}  // namespace

bool TakesPartInLayout(const RectTransform& rt) {
    const GameObject& o = rt.gameObject();
    // Looks at the object's own flag, so a tree below an inactive parent can still be measured.
    if (!o.activeSelf() || o.IsDestroyRequested()) return false;
    auto* le = o.GetComponent<LayoutElement>();
    return !(le && le->ignoreLayout());
}

float PreferredSize(const RectTransform& rt, Axis axis) {
    const GameObject& o = rt.gameObject();
    if (auto* le = o.GetComponent<LayoutElement>()) {
        float v = axis == Axis::Horizontal ? le->preferredWidth() : le->preferredHeight();
        // A negative value means not set and falls through to the group, then the text, then the
        // current size.
        if (v >= 0) return v;
    }
    if (auto* g = o.GetComponent<LayoutGroup>()) return Of(g->PreferredSize(), axis);
    if (auto* t = o.GetComponent<Text>()) {
        if (axis == Axis::Horizontal) return t->PreferredSize(0).x;
        // The height depends on the current width, so the width has to be settled before this is
        // asked.
        return t->PreferredSize(rt.size().x).y;
    }
    return Of(rt.size(), axis);
}

Vector2 LayoutGroup::PreferredSize() const {
    auto kids = Children(gameObject());
    Axis main = mainAxis(), cross = Other(main);
    auto childSize = [&](RectTransform* c, Axis a) {
        bool control = a == Axis::Horizontal ? controlWidth_ : controlHeight_;
        // A child whose size the group does not control counts with the size it has, since it will
        // keep it.
        return control ? eng::PreferredSize(*c, a) : Of(c->size(), a);
    };
    float sumMain = 0, maxCross = 0;
    for (auto* c : kids) {
        sumMain += childSize(c, main);
        maxCross = std::max(maxCross, childSize(c, cross));
    }
    // Spacing goes between children: three of 100 with spacing 10 make 320. The check also keeps
    // the unsigned size() - 1 from wrapping when there are none.
    if (kids.size() > 1) sumMain += spacing_ * static_cast<float>(kids.size() - 1);
    float padH = padding_.left + padding_.right, padV = padding_.top + padding_.bottom;
    if (main == Axis::Horizontal) return {sumMain + padH, maxCross + padV};
    return {maxCross + padH, sumMain + padV};
}

void LayoutGroup::SetChildCrossSizes() {
    auto* self = gameObject().GetComponent<RectTransform>();
    if (!self) return;
    Axis cross = Other(mainAxis());
    bool control = cross == Axis::Horizontal ? controlWidth_ : controlHeight_;
    if (!control) return;
    bool expand = cross == Axis::Horizontal ? expandWidth_ : expandHeight_;
    Vector2 size = self->size();
    float inner = cross == Axis::Horizontal ? size.x - padding_.left - padding_.right
                                            : size.y - padding_.top - padding_.bottom;
    for (auto* c : Children(gameObject())) {
        // Moving the anchors can change the size of a stretched child, so the size is put back
        // before the cross axis is set.
        Vector2 keep = c->size();
        c->SetAnchors({0, 1}, {0, 1});
        c->SetSize(keep);
        c->SetSizeWithCurrentAnchors(cross, expand ? inner : eng::PreferredSize(*c, cross));
    }
}

void LayoutGroup::ArrangeChildren() {
    auto* self = gameObject().GetComponent<RectTransform>();
    if (!self) return;
    auto kids = Children(gameObject());
    // Also guards the size() - 1 and the division by the number of children below.
    if (kids.empty()) return;
    Axis main = mainAxis(), cross = Other(main);
    bool controlMain = main == Axis::Horizontal ? controlWidth_ : controlHeight_;
    bool expandMain = main == Axis::Horizontal ? expandWidth_ : expandHeight_;
    Vector2 size = self->size();
    float innerW = size.x - padding_.left - padding_.right;
    float innerH = size.y - padding_.top - padding_.bottom;
    float innerMain = main == Axis::Horizontal ? innerW : innerH;
    float innerCross = main == Axis::Horizontal ? innerH : innerW;

    std::vector<Vector2> sizes;
    float total = spacing_ * static_cast<float>(kids.size() - 1);
    for (auto* c : kids) {
        Vector2 s = c->size();
        if (controlMain) (main == Axis::Horizontal ? s.x : s.y) = eng::PreferredSize(*c, main);
        sizes.push_back(s);
        total += Of(s, main);
    }
    // Spare room is shared equally: 400 inside with a total of 310 gives three children 30 more
    // each. Children that are too large are not shrunk.
    if (controlMain && expandMain && total < innerMain) {
        float extra = (innerMain - total) / static_cast<float>(kids.size());
        for (auto& s : sizes) (main == Axis::Horizontal ? s.x : s.y) += extra;
        total = innerMain;
    }

    // Negative when the children overflow and are not aligned to the start: a total of 400 in 300,
    // centred, starts at -50 and sticks out equally on both sides.
    float cursor = (innerMain - total) * AlignOn(childAlignment(), main);
    float crossAlign = AlignOn(childAlignment(), cross);
    for (size_t i = 0; i < kids.size(); ++i) {
        RectTransform* c = kids[i];
        Vector2 s = sizes[i];
        c->SetAnchors({0, 1}, {0, 1});
        c->SetSize(s);
        float crossOffset = (innerCross - Of(s, cross)) * crossAlign;
        float left, top;
        if (main == Axis::Horizontal) {
            left = padding_.left + cursor;
            top = padding_.top + crossOffset;
        } else {
            left = padding_.left + crossOffset;
            top = padding_.top + cursor;
        }
        Vector2 pv = c->pivot();
        // Turns the top-left offset into the pivot's position, with y upwards. A 100 by 40 child
        // with a centred pivot at left 20, top 10 goes to (70, -30).
        c->SetAnchoredPosition({left + pv.x * s.x, -(top + (1 - pv.y) * s.y)});
        cursor += Of(s, main) + spacing_;
    }
}

void ContentSizeFitter::ApplyHorizontal() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (rt && horizontal_ == FitMode::Preferred)
        rt->SetSizeWithCurrentAnchors(Axis::Horizontal, PreferredSize(*rt, Axis::Horizontal));
}

void ContentSizeFitter::ApplyVertical() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    // For text the height follows from the present width, so the width must be final by now.
    if (rt && vertical_ == FitMode::Preferred)
        rt->SetSizeWithCurrentAnchors(Axis::Vertical, PreferredSize(*rt, Axis::Vertical));
}

void AspectRatioFitter::UpdateRect() {
    auto* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    Vector2 s = rt->size();
    switch (mode_) {
        case AspectMode::None:
            return;
        case AspectMode::WidthControlsHeight:
            // The ratio is width over height: a width of 300 at 1.5 gives a height of 200.
            rt->SetSizeWithCurrentAnchors(Axis::Vertical, s.x / ratio_);
            return;
        case AspectMode::HeightControlsWidth:
            rt->SetSizeWithCurrentAnchors(Axis::Horizontal, s.y * ratio_);
            return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            Rect pr = rt->ParentRect();
            // A parent without area has no usable ratio, so the rectangle stays as it is.
            if (pr.width <= 0 || pr.height <= 0) return;
            bool parentWider = pr.width / pr.height > ratio_;
            // Fitting takes the side that limits, enveloping the other. In a 400 by 200 parent
            // with ratio 1, fitting gives 200 by 200 and enveloping 400 by 400.
            bool byHeight = mode_ == AspectMode::FitInParent ? parentWider : !parentWider;
            Vector2 size = byHeight ? Vector2{pr.height * ratio_, pr.height}
                                    : Vector2{pr.width, pr.width / ratio_};
            rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rt->SetAnchoredPosition({0, 0});
            rt->SetSize(size);
            return;
        }
    }
}

namespace {
void Layout(RectTransform& rt) {
    GameObject& o = rt.gameObject();
    if (!o.activeSelf() || o.IsDestroyRequested()) return;
    // Comes first because the group and the children work from this object's size.
    if (auto* a = o.GetComponent<AspectRatioFitter>()) a->UpdateRect();
    auto* group = o.GetComponent<LayoutGroup>();
    if (group) group->SetChildCrossSizes();
    // A child without a RectTransform ends the descent, so nothing below it is laid out.
    for (auto& c : o.children())
        if (auto* crt = c->GetComponent<RectTransform>()) Layout(*crt);
    if (auto* f = o.GetComponent<ContentSizeFitter>()) f->Apply();
    // Must follow the fitter and the children: alignment and spare room are computed from the
    // final sizes.
    if (group) group->ArrangeChildren();
}
}  // namespace

// Runs at once and stays within root's subtree; a layout group above root is not arranged again.
void LayoutRebuilder::ForceRebuild(RectTransform& root) {
    Layout(root);
}

}  // namespace eng
