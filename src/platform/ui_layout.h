// Layout helpers that keep screens whole at every window shape, from tall portrait phones
// to wide desktop windows. They re-lay out every frame, so a resized window is right at once.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace engine {

// Shrinks a group of fixed-anchor rectangles together, about the centre of their parent,
// until all of them lie inside it with a margin; they keep their authored layout where it
// fits. For panels designed on a tall screen that must also fit a short landscape one.
class FitOnScreen : public Component {
public:
    std::vector<Ref<RectTransform>> items;  // none: this object's own rectangle
    float margin = 24;                      // canvas units kept free at each edge

    void LateUpdate() override;
    float fitScale() const { return fit_; }

    static void reflect(Reflector<FitOnScreen>& r) {
        r.field("items", &FitOnScreen::items).field("margin", &FitOnScreen::margin);
    }

private:
    struct Authored {
        Ref<RectTransform> rt;
        Vec2 position;
        Vec3 scale;
        Vec2 placed;  // what this component set last, to notice moves made by others
    };
    std::vector<Authored> authored_;
    float fit_ = 1;
};

// A second placement used while the screen is wider than tall (at least `minAspect`):
// anchors, pivot, position and optionally size, for elements that would otherwise cover the
// board. A resized element's texts (a button's label) grow or shrink with it, and fit it.
class LandscapeLayout : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, anchoredPosition{0, 0};
    Vec2 sizeDelta{0, 0};  // 0 x 0: the authored size in both layouts
    float minAspect = 1.0f;

    void Awake() override { Capture(); }
    void OnEnable() override;  // a button shown again takes the current shape at once
    void Start() override;
    void LateUpdate() override;
    bool landscape() const { return landscape_; }

    static void reflect(Reflector<LandscapeLayout>& r) {
        r.field("anchorMin", &LandscapeLayout::anchorMin)
            .field("anchorMax", &LandscapeLayout::anchorMax)
            .field("pivot", &LandscapeLayout::pivot)
            .field("anchoredPosition", &LandscapeLayout::anchoredPosition)
            .field("sizeDelta", &LandscapeLayout::sizeDelta)
            .field("minAspect", &LandscapeLayout::minAspect);
    }

private:
    void Capture();
    void Apply(bool landscape);
    void ApplyForScreen();
    struct Label {
        Ref<Text> text;
        int fontSize;
        bool bestFit;
    };
    std::vector<Label> labels_;  // the texts below this element, as authored
    bool started_ = false, landscape_ = false;
    Vec2 portrait_[5]{};    // anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta as authored
    Vec2 placedPos_{0, 0};  // the position this component set last
};

// Sizes a picture to cover its parent at the picture's own aspect: cropped, never
// stretched. `focus` is the point of the picture (0..1 from its bottom-left) kept as near
// the middle of the screen as the crop allows.
class AspectCover : public Component {
public:
    Vec2 focus{0.5f, 0.5f};

    void LateUpdate() override;

    static void reflect(Reflector<AspectCover>& r) { r.field("focus", &AspectCover::focus); }
};

}  // namespace engine
