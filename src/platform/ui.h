// The user interface: canvases scaled from a 1080x1920 reference, anchored rectangles,
// images, texts, buttons and toggles, and the event system that finds what lies under
// the pointer and turns presses into clicks.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "platform/render_model.h"

namespace engine {

// Rectangle in canvas units (reference pixels), origin bottom-left.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

// How a canvas follows a screen of another shape than its reference: blend the width and
// height scales (matchWidthOrHeight), or expand the canvas so the whole reference fits on
// screen (portrait layouts on landscape screens), or shrink it so the reference fills it.
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class Canvas : public Component {
public:
    int sortingOrder = 0;
    Vec2 referenceResolution{1080, 1920};
    // The reference while the screen is wider than tall, for screens laid out anew in
    // landscape; 0 x 0: the one reference for every shape.
    Vec2 wideReferenceResolution{0, 0};
    float matchWidthOrHeight = 0.5f;  // 0: scale with width, 1: with height
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // Never narrower than the reference: a row of buttons laid out for its width stays whole
    // on a tall phone, which gets more room below instead.
    bool keepReferenceWidth = false;
    bool constantPixelSize = false;  // one canvas unit is one screen pixel
    // Screen pixels per canvas unit.
    float scaleFactor() const;
    Rect rect() const;  // the whole screen in canvas units
    // Active canvases sign in with the event system, which so never walks the whole scene.
    void OnEnable() override;
    void OnDisable() override;

    static void reflect(Reflector<Canvas>& r) {
        r.field("sortingOrder", &Canvas::sortingOrder)
            .field("referenceResolution", &Canvas::referenceResolution)
            .field("wideReferenceResolution", &Canvas::wideReferenceResolution)
            .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
            .field("screenMatchMode", &Canvas::screenMatchMode)
            .field("keepReferenceWidth", &Canvas::keepReferenceWidth)
            .field("constantPixelSize", &Canvas::constantPixelSize);
    }
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0}, sizeDelta{100, 100};
    // Anchored to the whole canvas instead of the parent: a caption stays on screen while
    // the picture it belongs to is larger than the screen.
    bool anchorToCanvas = false;

    Rect rect() const;        // in canvas units, before scaling
    Rect screenRect() const;  // in screen pixels, with the objects' scales applied
    Canvas* canvas() const;   // the root canvas above
    void SetSizeWithCurrentAnchors(Vec2 size) { sizeDelta = size; }  // for fixed anchors

    static void reflect(Reflector<RectTransform>& r) {
        r.field("anchorMin", &RectTransform::anchorMin)
            .field("anchorMax", &RectTransform::anchorMax)
            .field("pivot", &RectTransform::pivot)
            .field("anchoredPosition", &RectTransform::anchoredPosition)
            .field("sizeDelta", &RectTransform::sizeDelta)
            .field("anchorToCanvas", &RectTransform::anchorToCanvas);
    }
};

// Anything drawn on a canvas.
class Graphic : public Component {
public:
    Rgba color = Rgba::white();
    bool raycastTarget = true;
    Rgba stateTint = Rgba::white();  // set by buttons while pressed or disabled
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

    static void reflect(Reflector<Graphic>& r) {
        r.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
    }
};

class Image : public Graphic {
public:
    const Sprite* sprite = nullptr;
    const Sprite* overrideSprite = nullptr;
    bool preserveAspect = false;
    float fillAmount = 1;  // horizontal fill from the left
    const Sprite* activeSprite() const { return overrideSprite ? overrideSprite : sprite; }
    // Sets the rectangle to the sprite's pixel size.
    void SetNativeSize();

    static void reflect(Reflector<Image>& r) {
        r.base<Graphic>()
            .field("sprite", &Image::sprite)
            .field("overrideSprite", &Image::overrideSprite)
            .field("preserveAspect", &Image::preserveAspect)
            .field("fillAmount", &Image::fillAmount);
    }
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 48;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    float lineSpacing = 1;
    bool outline = false;
    Rgba outlineColor{0.25f, 0.2f, 0.3f, 0.8f};
    // Best fit: the text is drawn at the largest size up to fontSize (and not below
    // resizeTextMinSize) at which each of its lines fits the rectangle's width unwrapped and
    // all of them its height. Titles stay on one line inside their banners this way.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;

    Text() { raycastTarget = false; }
    static void reflect(Reflector<Text>& r) {
        r.base<Graphic>()
            .field("text", &Text::text)
            .field("fontSize", &Text::fontSize)
            .field("resizeTextForBestFit", &Text::resizeTextForBestFit)
            .field("resizeTextMinSize", &Text::resizeTextMinSize)
            .field("alignment", &Text::alignment)
            .field("bold", &Text::bold)
            .field("lineSpacing", &Text::lineSpacing)
            .field("outline", &Text::outline)
            .field("outlineColor", &Text::outlineColor);
    }
};

// The font size for a best-fit text: the largest size from `maxSize` down to `minSize` at
// which every line of `text` (split at '\n') is at most `maxWidth` wide and the lines, `lineSkip`
// apart, at most `maxHeight` high. `lineWidth(size, line)` measures a line; `lineSkip(size)` and
// `lineHeight(size)` give the distance between lines and a line's own height. All in pixels.
int BestFitFontSize(const std::string& text, int maxSize, int minSize, float maxWidth, float maxHeight,
                    const std::function<float(int, const std::string&)>& lineWidth,
                    const std::function<float(int)>& lineSkip, const std::function<float(int)>& lineHeight);

// A method call bound in a scene: target object, component type, method, optional argument.
struct Binding {
    Ref<GameObject> target;
    std::string component, method;
    BindArg arg;
    Ref<GameObject> argObject;  // for object arguments
    void Invoke() const;
};
template <> struct FieldCodec<Binding> {
    static bool Read(const json& j, Binding& v, LoadContext& c);
    static json Write(const Binding& v);
};

class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Rgba pressedTint{0.8f, 0.8f, 0.8f, 1}, disabledTint{0.75f, 0.75f, 0.75f, 0.6f};
    void LateUpdate() override;  // keeps the target's tint in step with the state
    bool pressed = false, hovered = false;

    static void reflect(Reflector<Selectable>& r) {
        r.field("interactable", &Selectable::interactable)
            .field("targetGraphic", &Selectable::targetGraphic)
            .field("pressedTint", &Selectable::pressedTint);
    }
};

class Button : public Selectable {
public:
    std::vector<Binding> onClick;
    // Extra listeners added by code.
    std::vector<std::function<void()>> listeners;
    void Press();  // what a click does

    static void reflect(Reflector<Button>& r) { r.base<Selectable>().field("onClick", &Button::onClick); }
};

class Toggle : public Selectable {
public:
    bool isOn = true;
    Ref<Graphic> graphic;                 // shown while on
    std::vector<Binding> onValueChanged;  // called with the new value
    void SetIsOn(bool on);
    void Start() override;

    static void reflect(Reflector<Toggle>& r) {
        r.base<Selectable>()
            .field("isOn", &Toggle::isOn)
            .field("graphic", &Toggle::graphic)
            .field("onValueChanged", &Toggle::onValueChanged);
    }
};

// The event system: one per engine, run before the frame's updates.
class UiSystem {
public:
    explicit UiSystem(Engine& e);
    // Every graphic on active canvases in drawing order (back to front).
    std::vector<Graphic*> DrawList() const;
    // The topmost ray-cast target under a screen point, or null.
    Graphic* RaycastAt(Vec2 screen) const;
    bool IsPointerOverGameObject() const { return static_cast<bool>(over_); }
    GameObject* hovered() const { return over_ ? over_->gameObject() : nullptr; }
    void Process();  // pointer enter/exit, press and click
    // Kept by the canvases themselves while they are active and enabled.
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);

private:
    Engine& engine_;
    std::vector<Canvas*> canvases_;
    Ref<Graphic> over_;  // a handle: the graphic may be destroyed before the next frame asks
    Ref<GameObject> hoverObj_, pressObj_;
    bool wasDown_ = false;
};

struct EventSystem {
    static bool IsPointerOverGameObject();
};

}  // namespace engine
