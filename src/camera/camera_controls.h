// The level camera: following the alpaca, zooming between a close and a wide view,
// the pan button's free look, and a background that always fills the view.
#pragma once

#include <vector>

#include "gridpuzzle/pan_control.h"
#include "platform/audio.h"
#include "platform/render_model.h"
#include "platform/ui.h"

class Zoomer;

class FollowAlpaca : public engine::Component {
public:
    engine::Ref<engine::Transform> target;
    float smoothSpeed = 0.125f;
    engine::Vec3 offset{0, 0, 0};
    // The level's star, when there is one: the camera keeps it in sight beside the alpaca
    // whenever both fit the view, and a level whose star lies beyond the close view opens on
    // the wide one (unless a lesson keeps the close view). Unset, it is looked up once among
    // the board's blocks.
    engine::Ref<engine::Transform> goal;
    // A button at the screen's edge (the round pick-up button): where the pair leaves room,
    // the view is moved so that the board's blocks stand clear above it, though never so far
    // that the alpaca or the star comes under one of the buttons `stayUnder` (those at the top).
    engine::Ref<engine::RectTransform> keepClear;
    std::vector<engine::Ref<engine::RectTransform>> stayUnder;

    void LateUpdate() override;
    // Where the camera aims this frame: the alpaca plus the offset, shifted so the goal shows.
    engine::Vec3 Aim() const;
    // The view centre that shows both points inside the safe part of a view of half height
    // `orthoSize` (in the camera plane, relative to `a`); false when they cannot both show.
    // `lowest`, when given, is the lowest centre height that still holds both.
    static bool FrameBoth(engine::Vec2 a, engine::Vec2 g, float orthoSize, float aspect, engine::Vec2& centre,
                          float* lowest = nullptr);

    static void reflect(engine::Reflector<FollowAlpaca>& r) {
        r.field("target", &FollowAlpaca::target)
            .field("smoothSpeed", &FollowAlpaca::smoothSpeed)
            .field("offset", &FollowAlpaca::offset)
            .field("goal", &FollowAlpaca::goal)
            .field("keepClear", &FollowAlpaca::keepClear)
            .field("stayUnder", &FollowAlpaca::stayUnder);
    }

private:
    // The centre height, no lower than `lowest`, at which no block stands over `keepClear`'s
    // place; `centre.y` where that cannot be had.
    float ClearOfTheButton(engine::Vec2 centre, float lowest, engine::Vec2 a, engine::Vec2 g, float orthoSize,
                           float aspect) const;
    bool framed_ = false, goalSought_ = false;
    void FrameStart();
    engine::Transform* FindGoal() const;
};

// Same fields and step as FollowAlpaca, for the level select's camera.
class CameraFollowAlpacaLS : public FollowAlpaca {
public:
    static void reflect(engine::Reflector<CameraFollowAlpacaLS>& r) { r.base<FollowAlpaca>(); }
};

class ScaleBackground : public engine::Component {
public:
    engine::Ref<engine::SpriteRenderer> render;
    float width = 0, height = 0;
    float ZOOM_IN_AMNT = 0, ZOOM_OUT_AMNT = 0;
    float SCALE_AMNT = 0.9f;

    void SetZoomAmount(float zoom_in, float zoom_out);
    void ModifyWidthHeight(float w, float h);
    void Scale();
    float ZoomToFill(float orthoSize);
    // A window resized while nothing zooms still gets a filling picture.
    void LateUpdate() override;

    static void reflect(engine::Reflector<ScaleBackground>& r) {
        r.field("render", &ScaleBackground::render).field("SCALE_AMNT", &ScaleBackground::SCALE_AMNT);
    }

private:
    engine::Vec2 PictureSize() const;
    int filledW_ = 0, filledH_ = 0;  // the screen the last fill was made for
};

// A wide backdrop layer (peaks, hills) that always reaches both sides of the view: where the
// view is wider than the picture, mirrored copies continue it to the left and right, so the
// range goes on without a seam and without stretching.
class BackdropStrip : public engine::Component {
public:
    void LateUpdate() override;
    int copiesShown() const;

    static void reflect(engine::Reflector<BackdropStrip>& r) { (void)r; }

private:
    std::vector<engine::Ref<engine::GameObject>> left_, right_;
};

// A still camera (the map level select) that widens its view on a narrow screen so that a
// width of the world stays in view: its authored size where the screen is wide enough.
//
// Wider than `minAspect` (0: never) the screen is laid out across its width: the buttons and
// pictures stand in a column `panelWidth` canvas units wide on the left, and the box
// `keepMin`..`keepMax` of the world (the map's stations) is drawn as large as the rest of the
// screen allows, centred in it. `picture` then shows `widePicture` (the map with more ground
// at the sides), whose bounds the view keeps inside where it can.
class KeepWidthInView : public engine::Component {
public:
    float width = 0;  // world units
    float minAspect = 0;
    float panelWidth = 0;  // canvas units
    engine::Vec2 keepMin{0, 0}, keepMax{0, 0};
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::SpriteRenderer> picture;
    const engine::Sprite* widePicture = nullptr;

    void Start() override;
    void Update() override;
    bool acrossWidth() const { return across_; }

    static void reflect(engine::Reflector<KeepWidthInView>& r) {
        r.field("width", &KeepWidthInView::width)
            .field("minAspect", &KeepWidthInView::minAspect)
            .field("panelWidth", &KeepWidthInView::panelWidth)
            .field("keepMin", &KeepWidthInView::keepMin)
            .field("keepMax", &KeepWidthInView::keepMax)
            .field("canvas", &KeepWidthInView::canvas)
            .field("picture", &KeepWidthInView::picture)
            .field("widePicture", &KeepWidthInView::widePicture);
    }

private:
    void LayOutAcross(engine::Camera& c, int w, int h);
    float authored_ = 0;
    engine::Vec3 authoredAt_{};
    const engine::Sprite* narrowPicture_ = nullptr;
    bool across_ = false;
};

// A still backdrop picture (menus) scaled up, never down, so that it covers the whole view
// of the main camera at any window shape.
class FillView : public engine::Component {
public:
    float overscan = 1.02f;  // a little beyond the edges, against rounding

    void Start() override;
    void LateUpdate() override;

    static void reflect(engine::Reflector<FillView>& r) { r.field("overscan", &FillView::overscan); }

private:
    engine::Vec3 authored_{1, 1, 1};
};

class PanButtonController : public engine::Component, public PanControl {
public:
    static constexpr float panSpeed = 15;
    engine::Ref<engine::Image> panImage;
    const engine::Sprite* panSpriteSelected = nullptr;
    const engine::Sprite* panSpriteUnselected = nullptr;
    engine::Ref<engine::AudioSource> panClickSound;
    engine::Ref<engine::GameObject> panBorderA, panBorderB, panBorderC, panBorderD;
    // Holding a corner never scrolls the board out of sight: the view always holds the middle
    // of some block of the board (at the limit, on the screen's edge).
    engine::Ref<engine::Transform> cameraTransform;
    engine::Ref<FollowAlpaca> follow_alpaca_script;
    bool isPanning = false;

    void Start() override;
    void panButtonClicked();
    void setIsPanning(bool set);
    bool getIsPanning() override { return isPanning; }
    void MoveCamera(int dir) override;
    void SetPanBorder(bool set);
    // Pulls the camera back to the nearest view that holds a block.
    void ClampToBoard();

    static void reflect(engine::Reflector<PanButtonController>& r) {
        r.field("panImage", &PanButtonController::panImage)
            .field("panSpriteSelected", &PanButtonController::panSpriteSelected)
            .field("panSpriteUnselected", &PanButtonController::panSpriteUnselected)
            .field("panClickSound", &PanButtonController::panClickSound)
            .field("panBorderA", &PanButtonController::panBorderA)
            .field("panBorderB", &PanButtonController::panBorderB)
            .field("panBorderC", &PanButtonController::panBorderC)
            .field("panBorderD", &PanButtonController::panBorderD)
            .method("panButtonClicked", &PanButtonController::panButtonClicked);
    }

private:
    // The blocks' middles in the screen plane, read once at the start (a carried block is
    // parked far away, and must not count).
    std::vector<engine::Vec2> boardPoints_;
};

class Zoomer : public engine::Component {
public:
    enum class ZoomState : int32_t { ZOOMING_OUT = 0, ZOOMING_IN = 1, ZOOMED_IN = 2, ZOOMED_OUT = 3 };

    engine::Ref<engine::Camera> cam;
    engine::Ref<engine::AudioSource> zoomOutSound, zoomInSound;
    float zAmount_half = 3;
    engine::Ref<PanButtonController> pan_ctrlr;
    engine::Ref<engine::RectTransform> panTransform;
    static constexpr float panDropHeight = 80;
    engine::Vec3 panPosInitial{}, panPosFinal{};
    float ZOOM_IN_AMNT = 0, ZOOM_OUT_AMNT = 0;
    static constexpr float ZOOM_CLOSENESS = 0.0005f;
    float ZOOM_SPEED = 0.5f;
    engine::Ref<engine::GameObject> background;
    float origBgScaleX = 0, origBgScaleY = 0;
    ZoomState zState = ZoomState::ZOOMED_IN;
    float lerp_timer = 0;

    void Start() override;
    void Update() override;
    void toggleZoom();
    // Starts the level on the wide view, as if a zoom out had just arrived.
    void OpenWide();
    // Set by a lesson that teaches zooming: the level then always opens on the close view.
    bool holdCloseView = false;
    bool isZoomed() const { return zState == ZoomState::ZOOMING_OUT || zState == ZoomState::ZOOMED_OUT; }
    void moveCam(float start, float end);

    static void reflect(engine::Reflector<Zoomer>& r) {
        r.field("cam", &Zoomer::cam)
            .field("zoomOutSound", &Zoomer::zoomOutSound)
            .field("zoomInSound", &Zoomer::zoomInSound)
            .field("zAmount_half", &Zoomer::zAmount_half)
            .field("ZOOM_SPEED", &Zoomer::ZOOM_SPEED)
            .method("toggleZoom", &Zoomer::toggleZoom);
    }

private:
    void MovePanButton(engine::Vec3 goal);
    void Arrive(ZoomState state);
};

// Shows the zoom button's picture for what a press will do next.
class ZoomButtonIcon : public engine::Component {
public:
    engine::Ref<Zoomer> zoomer;
    engine::Ref<engine::Image> image;
    const engine::Sprite* zoomInSprite = nullptr;
    const engine::Sprite* zoomOutSprite = nullptr;

    void LateUpdate() override {
        Zoomer* z = zoomer.get();
        engine::Image* i = image.get();
        if (z && i) i->sprite = z->isZoomed() ? zoomInSprite : zoomOutSprite;
    }

    static void reflect(engine::Reflector<ZoomButtonIcon>& r) {
        r.field("zoomer", &ZoomButtonIcon::zoomer)
            .field("image", &ZoomButtonIcon::image)
            .field("zoomInSprite", &ZoomButtonIcon::zoomInSprite)
            .field("zoomOutSprite", &ZoomButtonIcon::zoomOutSprite);
    }
};
