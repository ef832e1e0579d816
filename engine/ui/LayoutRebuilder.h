#pragma once
// The layout pass: aspect-ratio fitters, layout groups and content-size fitters of a subtree,
// children before the element that fits around them. The canvas runs it over its whole tree
// every frame before drawing; call ForceRebuild to read final positions at once.
namespace eng {

class RectTransform;

class LayoutRebuilder {
public:
    static void ForceRebuild(RectTransform& root);
    // Layout is rebuilt before every drawn frame anyway; this rebuilds the subtree at once.
    static void MarkForRebuild(RectTransform& root) { ForceRebuild(root); }
};

}  // namespace eng
